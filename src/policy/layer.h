// Every header of policy/ includes this: only a target that links the policy
// library may include them, so an include against the layers fails to build.
#pragma once

#ifndef LINKS_POLICY_LAYER
#error "policy/ is above this target's layer: it does not link the policy library"
#endif
