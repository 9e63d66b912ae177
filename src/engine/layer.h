// Every header of engine/ includes this: only a target that links the engine
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_ENGINE_LAYER
#error "engine/ is above this target's layer: it does not link the engine library"
#endif
