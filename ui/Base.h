// Reference counting and messaging shared by every toolkit object.
#pragma once

#include <cstdint>

namespace VSTGUI {

using IdStringPtr = const char*;
using UTF8StringPtr = const char*;

/// Answer of CBaseObject::notify.
enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

/// An object whose life is governed by remember()/forget().
class IReference {
public:
    virtual ~IReference() = default;
    /// Adds one reference.
    virtual void remember() = 0;
    /// Drops one reference; the object deletes itself when none is left.
    virtual void forget() = 0;
};

/// Single-threaded reference count; a new object starts with one reference held by its creator.
template <typename Base = IReference>
class ReferenceCounted : public Base {
public:
    ReferenceCounted() = default;
    ReferenceCounted(const ReferenceCounted&) = delete;
    ReferenceCounted& operator=(const ReferenceCounted&) = delete;

    void remember() override { ++nbReference; }
    void forget() override {
        if (--nbReference == 0) delete this;
    }
    /// Number of references currently held.
    int32_t getNbReference() const { return nbReference; }

private:
    int32_t nbReference{1};
};

/// Base of views, bitmaps, fonts, timers and descriptions.
class CBaseObject : public ReferenceCounted<IReference> {
public:
    /// Receives a message from another object (timers send "timer fired").
    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message);
};

/// Holds one reference to a toolkit object for its own lifetime.
template <typename T>
class SharedPointer {
public:
    SharedPointer() = default;
    /// Takes a new reference unless `remember` is false (then it adopts the caller's).
    SharedPointer(T* object, bool remember = true) : pointer(object) {
        if (pointer && remember) pointer->remember();
    }
    SharedPointer(const SharedPointer& other) : SharedPointer(other.pointer) {}
    SharedPointer(SharedPointer&& other) noexcept : pointer(other.pointer) { other.pointer = nullptr; }
    template <typename U>
    SharedPointer(const SharedPointer<U>& other) : SharedPointer(other.get()) {}
    ~SharedPointer() {
        if (pointer) pointer->forget();
    }
    SharedPointer& operator=(const SharedPointer& other) { return *this = other.pointer; }
    SharedPointer& operator=(SharedPointer&& other) noexcept {
        if (this != &other) {
            if (pointer) pointer->forget();
            pointer = other.pointer;
            other.pointer = nullptr;
        }
        return *this;
    }
    template <typename U>
    SharedPointer& operator=(const SharedPointer<U>& other) {
        return *this = other.get();
    }
    SharedPointer& operator=(T* object) {
        if (object) object->remember();
        if (pointer) pointer->forget();
        pointer = object;
        return *this;
    }
    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    T& operator*() const { return *pointer; }
    operator T*() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

private:
    T* pointer{nullptr};
};

/// Wraps a freshly created object without adding a reference.
template <typename T>
SharedPointer<T> owned(T* object) {
    return SharedPointer<T>(object, false);
}

}  // namespace VSTGUI
