#include "engine/run_record.h"

#include <string>

#include "engine/device_inventory.h"
#include "engine/flash_record.h"
#include "engine/run_answer.h"
#include "eventlog/event_log.h"
#include "names/registry_keys.h"
#include "platform/platform.h"

namespace {

// Each field with its length in front: two different answers never give
// the same text, whatever a serial holds.
void add(std::wstring& text, const std::wstring& field) {
    text += std::to_wstring(field.size());
    text += L':';
    text += field;
}

// Everything the registry would get from the run but the time.
std::wstring whatIsWritten(const UpdateDevice& run, DevStatus result) {
    const RunAnswer answer = runAnswer(run, result);
    std::wstring text;
    add(text, std::to_wstring(answer.code) + L' ' + answer.text);
    add(text, run.targetVersion);
    add(text, run.firmwareFile);
    for (const ListedDevice& device : run.listedDevices) {
        const RunAnswer its = deviceResult(run, device, result);
        for (const std::wstring& field : {device.serial, device.productId, std::to_wstring(device.mode),
                                          device.version, std::to_wstring(its.code) + L' ' + its.text}) {
            add(text, field);
        }
    }
    return text;
}

void writeAnswer(const RunAnswer& answer) {
    const uint32_t error =
        platform::writeRegistryValues(kProductKey, {
                                                       {kLastRunUtcValue, isoUtc(platform::currentTime())},
                                                       {kLastRunResultValue, {}, answer.code, true},
                                                       {kLastRunResultTextValue, answer.text},
                                                   });
    if (error != 0) {
        reportEvent(upgradeLog, EventType::Warning, L"run result not written to the registry, error code is %d",
                    {static_cast<int32_t>(error)});
    }
}

}  // namespace

void UpdateDevice::keepResult(ParseMode pass) {
    DevStatus result = devStatus;
    switch (pass) {
        case ParseMode::Listing:
            result = upgradeNeeded ? DeviceListed : leftAlone != DeviceListed ? leftAlone : UpToDate;
            break;
        case ParseMode::Detach:
            result = DetachRequested;
            break;
        case ParseMode::Download:
            // Whether the device took it is known only when it runs again: its
            // next listing checks.
            if (devStatus == Done) rememberFlash(curDev.serial, packageIdentity, targetVersion);
            break;
    }
    recordRun(*this, result);
}

void recordRun(UpdateDevice& run, DevStatus result) {
    std::wstring written = whatIsWritten(run, result);
    if (written == run.recorded) return;
    // Tried once for each answer: a registry that refuses costs one warning
    // each time the answer changes, not one for every call.
    run.recorded = std::move(written);
    writeAnswer(runAnswer(run, result));
    recordDevices(run, result);
}
