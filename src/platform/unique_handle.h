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

// Owns one `Value`. `Release` is called once for a value that is not `None`
// (an integer, turned into the value's type: 0 for a null pointer, -1 for
// Windows' INVALID_HANDLE_VALUE).
template <typename Value, void (*Release)(Value), std::intptr_t None = 0>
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

    static Value none() { return reinterpret_cast<Value>(None); }

    Value get() const { return value_; }
    explicit operator bool() const { return value_ != none(); }

    // Gives the value up without releasing it.
    Value release() { return std::exchange(value_, none()); }
    // Releases the value held (if any) and holds `value` instead.
    void reset(Value value = none()) {
        Value old = std::exchange(value_, value);
        if (old != none()) Release(old);
    }

private:
    Value value_ = none();
};

// Closes a pipe end from createPipe or a file from openFileForReading.
void closeHandle(Handle handle);
// Ends a file search started by findFirstFile.
void findClose(Handle search);
// Closes an SCM or service handle.
void closeServiceHandle(Handle service);

using UniqueHandle = UniqueResource<Handle, closeHandle>;
using UniqueFind = UniqueResource<Handle, findClose>;
using UniqueService = UniqueResource<Handle, closeServiceHandle>;

}  // namespace platform
