#include "taskbar_unpin.h"

#include <objbase.h>

#include "process/apartment_scope.h"
#include "process/dll_search.h"
#include "shell_automation.h"
#include "verb_match.h"

namespace {

constexpr UINT kUnpinTextId = 5387;

// Its own scope, so the shell object is released before the apartment ends.
bool UnpinWithShell(const AnsiText& folder, const AnsiText& fileName) {
    DispatchRef shell = CreateAutomationObject(L"Shell.Application");
    return InvokeUnpinVerb(shell, folder, fileName, LoadUnpinText());
}

}  // namespace

AnsiText LoadUnpinText() {
    // By full path from the system folder: never a shell32.dll planted beside us.
    AnsiText path = SystemLibraryPath("shell32.dll");
    if (path.empty()) return AnsiText();
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!library) return AnsiText();
    char text[256] = {};
    int length = LoadStringA(library, kUnpinTextId, text, sizeof text);
    FreeLibrary(library);
    return length > 0 ? AnsiText(text, static_cast<size_t>(length)) : AnsiText();
}

bool InvokeUnpinVerb(const DispatchRef& shell, const AnsiText& folder, const AnsiText& fileName,
                     const AnsiText& unpinText) {
    DispatchRef folderObject = CallForObject(shell, L"NameSpace", folder);
    DispatchRef item = CallForObject(folderObject, L"ParseName", fileName);
    DispatchRef verbs = CallForObject(item, L"Verbs");
    if (unpinText.empty()) return false;
    long count = GetNumberProperty(verbs, L"Count");
    for (long index = 0; index < count; ++index) {
        DispatchRef verb = CallForObject(verbs, L"Item", index);
        if (VerbMatches(GetTextProperty(verb, L"Name"), unpinText)) {
            CallMethod(verb, L"DoIt");
            return true;
        }
    }
    return false;
}

bool UnpinFromTaskbar(const AnsiText& folder, const AnsiText& fileName) {
    // A plain single-threaded apartment, as CoInitialize gives.
    ApartmentScope apartment(COINIT_APARTMENTTHREADED);
    return UnpinWithShell(folder, fileName);
}
