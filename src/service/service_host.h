// The service under the SCM: start-up, the control handler and stopping.
#pragma once

#include "service/layer.h"

#include <cstdint>

#include "arrival/service_context.h"

// The service main the dispatcher calls: creates the context (which lives
// until the process ends), runs registerStart and writes whether the start-up
// succeeded.
void serviceMain(uint32_t argc, wchar_t** argv);

// Registers the control handler, reports start-pending and then running (stop,
// preshutdown and power events accepted), registers for arrivals of the interface class,
// queues the supported devices already present and starts the worker. 0 on success; 1 when the handler or the
// notification could not be registered (the records say which).
int32_t registerStart(ServiceContext* context);

// The extended control handler: a stop runs onStop, a preshutdown
// onPreshutdown, a device arrival is handed to the arrival handling, a power
// status change lists held devices again; every other control is accepted and
// ignored. Always returns 0. `context` is the
// ServiceContext.
uint32_t serviceCtrlHandler(uint32_t control, uint32_t eventType, void* eventData, void* context);

// Reports stop-pending, releases the device notification (if registered) and
// reports stopped, with the records of each step. Safe against a start-up that
// is still registering on another thread; a second stop does nothing more.
void onStop(ServiceContext* context);

// At a shutdown: with no tool running, stops at once as a stop does. With a
// tool running, starts a thread that reports stop-pending with rising check
// points until the tool ends or the system's preshutdown time is spent, and
// then stops.
void onPreshutdown(ServiceContext* context);
