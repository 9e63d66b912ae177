// Every header of trust/ includes this: only a target that links the trust
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_TRUST_LAYER
#error "trust/ is above this target's layer: it does not link the trust library"
#endif
