// Every header of tool/ includes this: only a target that links the tool
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_TOOL_LAYER
#error "tool/ is above this target's layer: it does not link the tool library"
#endif
