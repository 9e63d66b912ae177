// Every header of eventlog/ includes this: only a target that links the eventlog
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_EVENTLOG_LAYER
#error "eventlog/ is above this target's layer: it does not link the eventlog library"
#endif
