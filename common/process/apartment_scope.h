// COM for the calling thread for the length of a scope (Win32).
#pragma once

#include <windows.h>
#include <objbase.h>

// Initialises COM single-threaded, with OLE1 DDE disabled, as the shell and
// the objects it loads expect; uninitialises it again only if this scope
// initialised it.
class ApartmentScope {
public:
    ApartmentScope()
        : initialized_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ApartmentScope() {
        if (initialized_) CoUninitialize();
    }
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;

private:
    bool initialized_;
};
