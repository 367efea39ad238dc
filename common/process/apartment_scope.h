// COM for the calling thread for the length of a scope (Win32).
#pragma once

#include <windows.h>
#include <objbase.h>

// The apartment the shell and the objects it loads expect: single-threaded,
// OLE1 DDE disabled.
constexpr DWORD kShellApartment = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

// Initialises COM for the calling thread in `mode`; uninitialises it again
// only if this scope initialised it.
class ApartmentScope {
public:
    explicit ApartmentScope(DWORD mode = kShellApartment)
        : initialized_(SUCCEEDED(CoInitializeEx(nullptr, mode))) {}
    ~ApartmentScope() {
        if (initialized_) CoUninitialize();
    }
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;

private:
    bool initialized_;
};
