// Every header of packages/ includes this: only a target that links the packages
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_PACKAGES_LAYER
#error "packages/ is above this target's layer: it does not link the packages library"
#endif
