// Late-bound calls on automation objects by member name, each step tolerant
// of the failure of the one before: a call on an empty object yields an empty
// object, 0 or an empty text.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "text/ansi_text.h"

// Owns one reference to an automation object.
class DispatchRef {
public:
    DispatchRef() = default;
    explicit DispatchRef(IDispatch* object) : object_(object) {}
    ~DispatchRef() { Reset(); }
    DispatchRef(const DispatchRef&) = delete;
    DispatchRef& operator=(const DispatchRef&) = delete;
    DispatchRef(DispatchRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    DispatchRef& operator=(DispatchRef&& other) noexcept {
        if (this != &other) {
            Reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    IDispatch* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    void Reset() {
        if (object_) object_->Release();
        object_ = nullptr;
    }
    IDispatch* object_ = nullptr;
};

// Creates the object registered under `progId` ("Shell.Application").
DispatchRef CreateAutomationObject(const wchar_t* progId);

// Calls a method with no argument, one ANSI text or one 32-bit integer, and
// takes its result as an object.
DispatchRef CallForObject(const DispatchRef& object, const wchar_t* method);
DispatchRef CallForObject(const DispatchRef& object, const wchar_t* method, const AnsiText& text);
DispatchRef CallForObject(const DispatchRef& object, const wchar_t* method, long number);

// Reads a number property, truncated to a whole number (0 on failure).
long GetNumberProperty(const DispatchRef& object, const wchar_t* property);

// Reads a text property, converted to the ANSI code page ("" on failure).
AnsiText GetTextProperty(const DispatchRef& object, const wchar_t* property);

// Calls a method with no argument; true when the call reports success.
bool CallMethod(const DispatchRef& object, const wchar_t* method);
