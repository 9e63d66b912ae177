// Every header of setup/ includes this: only a target that links the setup
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_SETUP_LAYER
#error "setup/ is above this target's layer: it does not link the setup library"
#endif
