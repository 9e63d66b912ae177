// Both sources are defined in this one file so that static initialisation
// registers them in a fixed order: the engine's source first.
#include "eventlog/event_log.h"

EventSource upgradeLog(L"Z48UpgradeProcess", 21);
EventSource serviceLog(L"OrvoZ48WindowsUpdateService", 1);
