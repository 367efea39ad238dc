#include "relocated_copy.h"

#include "folder_rules.h"
#include "process/module_path.h"
#include "uninstall_texts.h"

namespace {

// An element such as "." or ".." names another folder than its text says.
bool HoldsDotsOnlyElement(const AnsiText& path) {
    size_t start = 0;
    for (size_t pos = 0; pos <= path.size(); ++pos) {
        const bool end = pos == path.size();
        if (!end && IsLeadByte(static_cast<unsigned char>(path[pos])) && pos + 1 < path.size()) {
            ++pos;
            continue;
        }
        if (!end && path[pos] != '\\' && path[pos] != '/') continue;
        const AnsiText element = path.substr(start, pos - start);
        if (!element.empty() && element.find_first_not_of(". ") == AnsiText::npos) return true;
        start = pos + 1;
    }
    return false;
}

}  // namespace

bool IsRelocatedCopyPath(const AnsiText& modulePath, const AnsiText& tempFolder) {
    if (!IsFullPath(modulePath) || !IsFullPath(tempFolder)) return false;
    if (HoldsDotsOnlyElement(modulePath) || HoldsDotsOnlyElement(tempFolder)) return false;
    const ModulePath split = SplitModulePath(modulePath);
    return ComparablePath(split.executableName) == ComparablePath(kRelocatedCopyName) &&
           ComparablePath(split.runDirectory) == ComparablePath(tempFolder);
}

AnsiText ZoneIdentifierStream(const AnsiText& filePath) { return filePath + ":Zone.Identifier"; }
