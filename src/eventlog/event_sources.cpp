// Both sources are defined in this one file so that static initialisation
// registers them in a fixed order: the engine's source first.
#include "eventlog/event_log.h"
#include "system_names.h"

EventSource upgradeLog(kEngineSourceName, 21);
EventSource serviceLog(kServiceSourceName, 1);
