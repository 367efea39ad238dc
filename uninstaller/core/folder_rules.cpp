#include "folder_rules.h"

#include "removal_scripts.h"

namespace {

bool IsSeparator(char byte) { return byte == '\\' || byte == '/'; }

bool IsAsciiLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

size_t CharSize(const AnsiText& text, size_t pos) {
    return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

size_t LeadingSeparators(const AnsiText& path) {
    size_t count = 0;
    while (count < path.size() && IsSeparator(path[count])) ++count;
    return count;
}

// The elements of `path` from `pos` on, cut at real separators only: the
// second byte of a double-byte character is never one. Empty elements are
// kept, a trailing separator gives an empty last one.
TextList CutElements(const AnsiText& path, size_t pos) {
    TextList elements(1);
    while (pos < path.size()) {
        const size_t step = CharSize(path, pos);
        if (step == 1 && IsSeparator(path[pos])) {
            elements.emplace_back();
        } else {
            elements.back().append(path, pos, step);
        }
        pos += step;
    }
    return elements;
}

// Double-byte letters of code page 936 that the file system also compares
// without case: the upper-case run starting at {lead, firstTrail} becomes the
// lower-case run `offset` further on.
struct DoubleByteCase {
    unsigned char lead;
    unsigned char firstTrail;
    unsigned char lastTrail;
    int offset;
};

constexpr DoubleByteCase kDoubleByteCases[] = {
    {0xA2, 0xF1, 0xFA, -0x50},  // Roman numerals one to ten
    {0xA3, 0xC1, 0xDA, 0x20},   // full-width Latin letters
    {0xA6, 0xA1, 0xB8, 0x20},   // Greek
    {0xA7, 0xA1, 0xC1, 0x30},   // Cyrillic
};

// One element reduced for comparison: trailing dots and spaces dropped, the
// letters lower-cased, each character taken as a whole.
AnsiText ComparableElement(const AnsiText& element) {
    AnsiText result;
    size_t keptLength = 0;  // result's length up to its last character that is no dot or space
    for (size_t pos = 0; pos < element.size();) {
        const size_t step = CharSize(element, pos);
        if (step == 2) {
            const unsigned char lead = static_cast<unsigned char>(element[pos]);
            unsigned char trail = static_cast<unsigned char>(element[pos + 1]);
            for (const DoubleByteCase& range : kDoubleByteCases) {
                if (lead == range.lead && trail >= range.firstTrail && trail <= range.lastTrail) {
                    trail = static_cast<unsigned char>(trail + range.offset);
                    break;
                }
            }
            result += static_cast<char>(lead);
            result += static_cast<char>(trail);
            keptLength = result.size();
        } else {
            char byte = element[pos];
            if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
            result += byte;
            if (byte != '.' && byte != ' ') keptLength = result.size();
        }
        pos += step;
    }
    result.resize(keptLength);
    return result;
}

// ComparablePath cut into its start ("", "\" or "\\") and its non-empty
// elements.
void ComparableParts(const AnsiText& path, AnsiText* start, TextList* elements) {
    const size_t leading = LeadingSeparators(path);
    *start = leading == 0 ? "" : leading == 1 ? "\\" : "\\\\";
    elements->clear();
    for (const AnsiText& element : CutElements(path, leading)) {
        AnsiText comparable = ComparableElement(element);
        if (!comparable.empty()) elements->push_back(comparable);
    }
}

// An element that the system would shorten to nothing or read as a step:
// ".", "..", "...", ". " and the like.
bool IsDotsAndSpaces(const AnsiText& element) {
    if (element.empty()) return false;
    for (char byte : element) {
        if (byte != '.' && byte != ' ') return false;
    }
    return true;
}

// True when `outer` equals `inner` or holds it, element by element.
bool HoldsOrEquals(const AnsiText& outerStart, const TextList& outer, const AnsiText& innerStart,
                   const TextList& inner) {
    if (outerStart != innerStart || outer.size() > inner.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i) {
        if (outer[i] != inner[i]) return false;
    }
    return true;
}

}  // namespace

bool IsFullPath(const AnsiText& path) {
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) return true;
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    const TextList elements = CutElements(path, 2);
    if (elements.size() < 2 || elements[0].empty() || elements[1].empty()) return false;
    // "\\?\" and "\\.\" open the system's device namespace, not a share.
    return elements[0] != "?" && elements[0] != ".";
}

AnsiText ComparablePath(const AnsiText& path) {
    AnsiText result;
    TextList elements;
    ComparableParts(path, &result, &elements);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) result += '\\';
        result += elements[i];
    }
    return result;
}

FolderVerdict CheckFolderForRemoval(const AnsiText& path, const TextList& protectedFolders) {
    // "X:" on its own becomes "X:\" once the script adds its backslash.
    if (path.size() == 2 && IsAsciiLetter(path[0]) && path[1] == ':') return FolderVerdict::kRoot;
    if (!IsFullPath(path)) return FolderVerdict::kNotFullPath;
    for (const AnsiText& element : CutElements(path, LeadingSeparators(path))) {
        if (IsDotsAndSpaces(element)) return FolderVerdict::kNotFullPath;
    }
    if (!IsScriptSafePath(path)) return FolderVerdict::kUnsafeText;

    AnsiText start;
    TextList elements;
    ComparableParts(path, &start, &elements);
    const bool driveRoot = start.empty() && elements.size() == 1;
    const bool shareRoot = start == "\\\\" && elements.size() == 2;
    if (driveRoot || shareRoot) return FolderVerdict::kRoot;

    for (const AnsiText& folder : protectedFolders) {
        if (folder.empty()) continue;
        AnsiText folderStart;
        TextList folderElements;
        ComparableParts(folder, &folderStart, &folderElements);
        if (HoldsOrEquals(start, elements, folderStart, folderElements)) return FolderVerdict::kProtected;
    }
    return FolderVerdict::kRemovable;
}
