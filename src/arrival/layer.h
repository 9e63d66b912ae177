// Every header of arrival/ includes this: only a target that links the arrival
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_ARRIVAL_LAYER
#error "arrival/ is above this target's layer: it does not link the arrival library"
#endif
