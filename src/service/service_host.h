// The service under the SCM: start-up, the control handler and stopping.
#pragma once

#include <cstdint>

#include "arrival/service_context.h"

void serviceMain(uint32_t argc, wchar_t** argv);
int32_t registerStart(ServiceContext* context);
uint32_t serviceCtrlHandler(uint32_t control, uint32_t eventType, void* eventData, void* context);
void onStop(ServiceContext* context);
