// Move-only owners for handles that cross the platform seam. One template with
// a traits type naming the empty value and the close function, so no path has
// to close a handle by hand.
#pragma once

#include <utility>

namespace platform {

// Opaque handle of the operating system (a HANDLE on Windows).
using Handle = void*;

template <typename Traits>
class UniqueResource {
public:
    using Value = typename Traits::Value;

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

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::valid(value_); }

    Value release() {
        Value value = value_;
        value_ = Traits::empty();
        return value;
    }
    void reset(Value value = Traits::empty()) {
        Value old = value_;
        value_ = value;
        if (Traits::valid(old)) Traits::close(old);
    }

private:
    Value value_ = Traits::empty();
};

// Closes a handle from createPipe, startTool or openFileReadWrite.
void closeHandle(Handle handle);
// Ends a file search started by findFirstFile.
void findClose(Handle search);

struct HandleTraits {
    using Value = Handle;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { closeHandle(value); }
};

struct FindTraits {
    using Value = Handle;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { findClose(value); }
};

// Closes an SCM or service handle.
void closeServiceHandle(Handle service);

struct ServiceTraits {
    using Value = Handle;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { closeServiceHandle(value); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueFind = UniqueResource<FindTraits>;
using UniqueService = UniqueResource<ServiceTraits>;

}  // namespace platform
