#include "arrival/arrival.h"

#include <cwchar>

#include "eventlog/event_log.h"

namespace {

struct ProductId {
    const wchar_t* text;
    const wchar_t* message;
};

// The first match in this order decides.
const ProductId kProducts[] = {
    {L"PID_51A2", L"arrival deivce is Orvo Z48 QX"},
    {L"PID_51A0", L"arrival device is Orvo Z48."},
    {L"PID_51A1", L"arrival device is Orvo Z48."},
};

}  // namespace

int32_t onDeviceArrival(const void* eventData, ServiceContext* context) {
    const auto* broadcast = static_cast<const DeviceInterfaceBroadcast*>(eventData);
    // A longer name is cut to what the buffer holds; nothing is written past it.
    std::size_t length = 0;
    while (length + 1 < kDeviceNameSize && broadcast->name[length] != L'\0') {
        context->deviceName[length] = broadcast->name[length];
        ++length;
    }
    context->deviceName[length] = L'\0';

    const ProductId* match = nullptr;
    for (const ProductId& product : kProducts) {
        if (std::wcsstr(context->deviceName, product.text) != nullptr) {
            match = &product;
            break;
        }
    }
    if (match == nullptr) return 1;

    reportEvent(serviceLog, EventType::Warning, match->message);
    UpdateParameter request{context->deviceName, false, kDeviceInterfaceClass, context};
    {
        std::lock_guard<std::mutex> lock(context->queueLock);
        context->updateQueue.push_back(request);
        context->queueSignal.notify_one();
    }
    return 0;
}
