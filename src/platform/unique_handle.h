// Move-only owners for handles and other resources. One template: the value's
// type, the function that releases it and the value that means "none". Each
// kind of resource is one line (see the aliases below and win32/owners.h), so
// no path has to release anything by hand.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

// Opaque handle of the operating system (a HANDLE on Windows).
using Handle = void*;

// Owns one `Value`. `Release` (one function per system call, taking the value
// or a type it converts to) is called once for a value that is not empty. A
// value is empty when it equals `None` or `AlsoNone` (integers turned into the
// value's type: 0 for a null pointer, -1 for Windows' INVALID_HANDLE_VALUE);
// an owner left empty holds `None`.
template <typename Value, auto Release, std::intptr_t None = 0, std::intptr_t AlsoNone = None>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(Value value) : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    // The system's empty values are numbers (0, -1) that handles are compared with.
    static Value none() { return reinterpret_cast<Value>(None); }  // NOLINT(performance-no-int-to-ptr)

    static bool empty(Value value) {
        return value == none() ||
               value == reinterpret_cast<Value>(AlsoNone);  // NOLINT(performance-no-int-to-ptr)
    }

    Value get() const { return value_; }
    explicit operator bool() const { return !empty(value_); }

    // Gives the value up without releasing it.
    Value release() { return std::exchange(value_, none()); }
    // Releases the value held (if any) and holds `value` instead.
    void reset(Value value = none()) {
        Value old = std::exchange(value_, value);
        if (!empty(old)) Release(old);
    }

private:
    Value value_ = none();
};

// The release functions of the handles that cross the seam, one per system
// call (platform/win32/handles.cpp; the fake has its own). The Win32 side's
// other owners use them too (platform/win32/owners.h).
// CloseHandle: a pipe end, a file, a process, a thread, an event, a job.
void closeHandle(Handle handle);
// FindClose: a file search.
void findClose(Handle search);
// CloseServiceHandle: the SCM or a service entry.
void closeServiceHandle(Handle service);

// One policy for every HANDLE: empty when null or INVALID_HANDLE_VALUE,
// whichever the call that made it returns on failure.
using UniqueHandle = UniqueResource<Handle, closeHandle, 0, -1>;
using UniqueFind = UniqueResource<Handle, findClose, 0, -1>;
using UniqueService = UniqueResource<Handle, closeServiceHandle>;

}  // namespace platform
