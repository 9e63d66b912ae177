// The service under the SCM: start-up, the control handler and stopping.
#pragma once

#include <cstdint>

#include "arrival/service_context.h"

// The service main the dispatcher calls: creates the context (which lives
// until the process ends), runs registerStart and writes whether the start-up
// succeeded.
void serviceMain(uint32_t argc, wchar_t** argv);

// Registers the control handler, reports start-pending and then running (stop
// and preshutdown accepted), registers for arrivals of the interface class
// and starts the worker. 0 on success; 1 when the handler or the notification
// could not be registered (the records say which).
int32_t registerStart(ServiceContext* context);

// The extended control handler: a stop runs onStop, a device arrival is
// handed to the arrival handling; every other control is accepted and
// ignored. Always returns 0. `context` is the ServiceContext.
uint32_t serviceCtrlHandler(uint32_t control, uint32_t eventType, void* eventData, void* context);

// Reports stop-pending, releases the device notification (if registered) and
// reports stopped, with the records of each step. Safe against a start-up that
// is still registering on another thread.
void onStop(ServiceContext* context);
