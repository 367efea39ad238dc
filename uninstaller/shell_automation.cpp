#include "shell_automation.h"

#include <oleauto.h>

#include <cmath>
#include <string>

namespace {

// IID_NULL, spelled here so the large uuid library is not linked for it.
const IID kNoInterface = {};

// Conversions and type changes with the system's default behaviour.
constexpr DWORD kDefaultConversion = 0;
constexpr USHORT kDefaultTypeChange = 0;

// Releases a VARIANT when it goes out of scope.
struct Variant {
    VARIANT value;
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

std::wstring Widen(const AnsiText& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, kDefaultConversion, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, kDefaultConversion, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

AnsiText Narrow(const wchar_t* wide, UINT length) {
    if (!wide || length == 0) return AnsiText();
    int n = WideCharToMultiByte(CP_ACP, kDefaultConversion, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    AnsiText text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, kDefaultConversion, wide, static_cast<int>(length), &text[0], n, nullptr, nullptr);
    return text;
}

bool Invoke(const DispatchRef& object, const wchar_t* member, WORD kind, VARIANT* argument,
            VARIANT* result) {
    if (!object) return false;
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    if (FAILED(object.get()->GetIDsOfNames(kNoInterface, &name, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPPARAMS parameters = {argument, nullptr, argument ? 1u : 0u, 0};
    return SUCCEEDED(object.get()->Invoke(id, kNoInterface, LOCALE_USER_DEFAULT, kind, &parameters,
                                          result, nullptr, nullptr));
}

DispatchRef TakeObject(VARIANT& result) {
    if (result.vt != VT_DISPATCH || !result.pdispVal) return DispatchRef();
    result.pdispVal->AddRef();
    return DispatchRef(result.pdispVal);
}

}  // namespace

DispatchRef CreateAutomationObject(const wchar_t* progId) {
    CLSID classId;
    if (FAILED(CLSIDFromProgID(progId, &classId))) return DispatchRef();
    IDispatch* object = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                __uuidof(IDispatch), reinterpret_cast<void**>(&object)))) {
        return DispatchRef();
    }
    return DispatchRef(object);
}

DispatchRef CallForObject(const DispatchRef& object, const wchar_t* method) {
    Variant result;
    if (!Invoke(object, method, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, &result.value)) {
        return DispatchRef();
    }
    return TakeObject(result.value);
}

DispatchRef CallForObject(const DispatchRef& object, const wchar_t* method, const AnsiText& text) {
    std::wstring wide = Widen(text);
    Variant argument;
    argument.value.vt = VT_BSTR;
    argument.value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!argument.value.bstrVal) return DispatchRef();
    Variant result;
    if (!Invoke(object, method, DISPATCH_METHOD, &argument.value, &result.value)) return DispatchRef();
    return TakeObject(result.value);
}

DispatchRef CallForObject(const DispatchRef& object, const wchar_t* method, long number) {
    Variant argument;
    argument.value.vt = VT_I4;
    argument.value.lVal = number;
    Variant result;
    if (!Invoke(object, method, DISPATCH_METHOD, &argument.value, &result.value)) return DispatchRef();
    return TakeObject(result.value);
}

long GetNumberProperty(const DispatchRef& object, const wchar_t* property) {
    Variant result;
    if (!Invoke(object, property, DISPATCH_PROPERTYGET, nullptr, &result.value)) return 0;
    // Through a double, so a fractional count is truncated, not rounded.
    if (FAILED(VariantChangeType(&result.value, &result.value, kDefaultTypeChange, VT_R8))) return 0;
    double count = std::trunc(result.value.dblVal);
    if (!(count > 0)) return 0;
    return count > 2147483647.0 ? 2147483647L : static_cast<long>(count);
}

AnsiText GetTextProperty(const DispatchRef& object, const wchar_t* property) {
    Variant result;
    if (!Invoke(object, property, DISPATCH_PROPERTYGET, nullptr, &result.value)) return AnsiText();
    if (FAILED(VariantChangeType(&result.value, &result.value, kDefaultTypeChange, VT_BSTR))) return AnsiText();
    return Narrow(result.value.bstrVal, SysStringLen(result.value.bstrVal));
}

bool CallMethod(const DispatchRef& object, const wchar_t* method) {
    Variant result;
    return Invoke(object, method, DISPATCH_METHOD, nullptr, &result.value);
}
