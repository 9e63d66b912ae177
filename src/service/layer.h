// Every header of service/ includes this: only a target that links the service
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_SERVICE_LAYER
#error "service/ is above this target's layer: it does not link the service library"
#endif
