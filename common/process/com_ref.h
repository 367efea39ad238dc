// One reference to a COM object, released at the end of the scope (Win32).
#pragma once

#include <objbase.h>

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (object_) object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface** Receive() { return &object_; }
    // For the calls that hand an object back through void** (QueryInterface,
    // CoCreateInstance, QueryService).
    void** ReceiveAny() { return reinterpret_cast<void**>(&object_); }
    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }

private:
    Interface* object_ = nullptr;
};
