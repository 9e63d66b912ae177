/*
 * Keeps the context's retries: pending attempts for devices a run left in DFU mode. After each
 * run, planRetries does one of three things for each device: it drops retries that are no longer
 * needed, schedules the next attempt retryPauseMs later, or gives up once the attempts pass
 * kMaxRetries. planRetries changes the list under queueLock, and its records are written after the
 * lock is released. The worker uses untilFirstRetry to learn how long it may wait and takeDueRetry
 * to take the earliest retry that is due.
 */
#include "arrival/retries.h"

#include <algorithm>
#include <string>
#include <vector>

#include "eventlog/event_log.h"
#include "platform/platform.h"

namespace {

// Finds a serial's first retry. planRetries erases a serial's pending retry before it adds the
// next one.
std::vector<RetryRequest>::iterator pendingFor(ServiceContext& context, const std::wstring& serial) {
    return std::find_if(context.retries.begin(), context.retries.end(),
                        [&](const RetryRequest& r) { return r.serial == serial; });
}

bool contains(const std::vector<std::wstring>& serials, const std::wstring& serial) {
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

}  // namespace

bool takeDueRetry(ServiceContext& context, uint64_t nowMs, RetryRequest& retry) {
    auto first =
        std::min_element(context.retries.begin(), context.retries.end(),
                         [](const RetryRequest& a, const RetryRequest& b) { return a.dueMs < b.dueMs; });
    // With no retries, or none due yet, this returns false and leaves `retry` untouched.
    if (first == context.retries.end() || first->dueMs > nowMs) return false;
    retry = std::move(*first);
    context.retries.erase(first);
    return true;
}

uint32_t untilFirstRetry(const ServiceContext& context, uint64_t nowMs) {
    uint64_t due = UINT64_MAX;
    for (const RetryRequest& r : context.retries) due = std::min(due, r.dueMs);
    // For example, a retry due at 5000 with now at 3000 gives 2000. With no retries the result is
    // UINT32_MAX.
    return due <= nowMs ? 0 : static_cast<uint32_t>(std::min<uint64_t>(due - nowMs, UINT32_MAX));
}

void planRetries(ServiceContext& context, const RetryRequest* retry, UpdateDevice& run, DevStatus result) {
    // Once a stop has begun no tool starts: the next start of the service
    // serves the device.
    if (gateClosed(&context.stopGate)) return;
    const std::vector<std::wstring> left = run.leftInDfuMode(result);
    std::vector<RetryRequest> queued;
    std::vector<std::wstring> givenUp;
    {
        std::lock_guard<std::mutex> lock(context.queueLock);
        // Served, or no longer needing the package: nothing more to try.
        for (std::size_t i = run.listingFrom; i < run.listedDevices.size(); ++i) {
            const std::wstring& serial = run.listedDevices[i].serial;
            auto pending = pendingFor(context, serial);
            if (pending != context.retries.end() && !contains(left, serial)) context.retries.erase(pending);
        }
        for (const std::wstring& serial : left) {
            uint32_t attempt = 1;
            if (retry != nullptr) {
                // A retry's run answers for its own device only: the others
                // have retries of their own, or were given up.
                if (serial != retry->serial) continue;
                // The same package counts on: attempt 2 becomes 3. A different package starts
                // again at 1.
                if (retry->package == run.packageIdentity) attempt = retry->attempt + 1;
            }
            auto pending = pendingFor(context, serial);
            if (pending != context.retries.end()) context.retries.erase(pending);
            // The attempt after kMaxRetries is given up. That makes kMaxRetries + 1 runs in all:
            // the first run and its retries.
            if (attempt > kMaxRetries) {
                givenUp.push_back(serial);
                continue;
            }
            // The retry is due one pause from now, measured on the tick clock.
            RetryRequest next{serial, run.packageIdentity, attempt, platform::tickMs() + context.retryPauseMs};
            context.retries.push_back(next);
            queued.push_back(next);
        }
    }
    for (const RetryRequest& next : queued) {
        reportEvent(upgradeLog, EventType::Warning,
                    L"device %s is left in DFU mode needing package %s: it is tried again in %d seconds (retry "
                    L"%d of %d)",
                    {next.serial, next.package, static_cast<int32_t>(context.retryPauseMs / 1000),
                     static_cast<int32_t>(next.attempt), static_cast<int32_t>(kMaxRetries)});
    }
    for (const std::wstring& serial : givenUp) {
        reportEvent(
            upgradeLog, EventType::Error,
            L"device %s stays in its bootloader: %d runs did not write package %s into it; unplug it and "
            L"plug it in again",
            {serial, static_cast<int32_t>(kMaxRetries + 1), run.packageIdentity});
        for (ListedDevice& device : run.listedDevices) {
            // Marks the device so that the run's later handling of its listed devices can see it
            // was given up.
            if (device.serial == serial) device.note = LeftInBootloader;
        }
    }
}
