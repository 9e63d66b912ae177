#include "arrival/arrival.h"

#include <cwchar>

#include "arrival/update_queue.h"
#include "eventlog/event_log.h"
#include "platform/platform.h"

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

// Copies a terminated name into a buffer of the context's size; a longer name
// is cut to what the buffer holds, and nothing is written past it.
void copyName(const wchar_t* name, wchar_t (&buffer)[kDeviceNameSize]) {
    std::size_t length = 0;
    while (length + 1 < kDeviceNameSize && name[length] != L'\0') {
        buffer[length] = name[length];
        ++length;
    }
    buffer[length] = L'\0';
}

// The product-id test, the record and the queue, for the name in `name`:
// 0 when queued, 1 when not supported, 2 when a waiting request already has
// the name, 3 when dropped because the queue is full.
int32_t queueSupportedDevice(const wchar_t* name, ServiceContext* context) {
    const ProductId* match = nullptr;
    for (const ProductId& product : kProducts) {
        if (std::wcsstr(name, product.text) != nullptr) {
            match = &product;
            break;
        }
    }
    if (match == nullptr) return 1;

    reportEvent(serviceLog, EventType::Warning, match->message);
    UpdateParameter request{context->deviceName, false, kDeviceInterfaceClass, context};
    QueueResult result;
    uint32_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(context->queueLock);
        result = queueRequest(*context, request, name);
        if (result == QueueResult::Full) dropped = droppedToReport(*context, platform::tickMs());
    }
    reportDropped(dropped);
    if (result == QueueResult::Added) return 0;
    return result == QueueResult::AlreadyWaiting ? 2 : 3;
}

}  // namespace

int32_t onDeviceArrival(const void* eventData, ServiceContext* context) {
    const auto* broadcast = static_cast<const DeviceInterfaceBroadcast*>(eventData);
    copyName(broadcast->name, context->deviceName);
    return queueSupportedDevice(context->deviceName, context);
}

int32_t onPresentInterface(const std::wstring& path, ServiceContext* context) {
    // Matched in a copy of its own: the listing runs on the service-main
    // thread while arrivals write the context's buffer on the dispatcher's.
    wchar_t name[kDeviceNameSize];
    copyName(path.c_str(), name);
    // The system lists interface paths in lower case, while arrivals carry the
    // product id as "PID_51A0". Paths do not depend on case, so the listed one
    // is read in upper case and meets the same case-sensitive test.
    for (wchar_t* c = name; *c != L'\0'; ++c) {
        if (*c >= L'a' && *c <= L'z') *c = static_cast<wchar_t>(*c - L'a' + L'A');
    }
    return queueSupportedDevice(name, context);
}
