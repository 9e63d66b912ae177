// Turns device arrivals into queued update requests and drains them, one run
// at a time, on the worker thread.
#pragma once

#include "arrival/layer.h"

#include <cstdint>
#include <string>

#include "arrival/service_context.h"

// Copies the arrival's interface name, and for a supported product id writes
// one record and queues a request: 0 when queued, 1 when ignored, 2 when a
// request of the same name still waits (its run serves this arrival too), 3
// when dropped because the queue is full.
int32_t onDeviceArrival(const void* eventData, ServiceContext* context);

// The same for an interface that was already present when the service
// started, as the system lists it (in lower case), with the same results.
int32_t onPresentInterface(const std::wstring& path, ServiceContext* context);

// A power status change: when a run held devices (the battery), one listing
// is queued for them, under the name kPowerChangeName, with one record. 0 when
// queued, 1 when no device is held, 2 when that listing still waits, 3 when
// the queue is full (the devices stay held for the next change).
int32_t onPowerStatusChange(ServiceContext* context);
constexpr wchar_t kPowerChangeName[] = L"power status change";

// Waits for the next request, or for the first retry once it is due (see
// engine/ and arrival/retries.h), and runs a whole update for it.
void serveNextRequest(ServiceContext& context);

// Thread procedure of the worker: serves requests for ever.
uint32_t updateWorker(void* context);
