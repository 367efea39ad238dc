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

// The value of one part of an IPv4 address as a lenient parser reads it:
// decimal, octal after a leading 0, hexadecimal after 0x. False for anything
// else or a value beyond 32 bits.
bool ReadAddressPart(const AnsiText& part, unsigned long long* value) {
    unsigned base = 10;
    size_t pos = 0;
    if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        pos = 2;
    } else if (part.size() > 1 && part[0] == '0') {
        base = 8;
        pos = 1;
    }
    if (pos >= part.size()) return false;
    *value = 0;
    for (; pos < part.size(); ++pos) {
        const char byte = part[pos];
        unsigned digit = 0;
        if (byte >= '0' && byte <= '9') {
            digit = static_cast<unsigned>(byte - '0');
        } else if (byte >= 'a' && byte <= 'f') {
            digit = static_cast<unsigned>(byte - 'a' + 10);
        } else if (byte >= 'A' && byte <= 'F') {
            digit = static_cast<unsigned>(byte - 'A' + 10);
        } else {
            return false;
        }
        if (digit >= base) return false;
        *value = *value * base + digit;
        if (*value > 0xFFFFFFFFull) return false;
    }
    return true;
}

// An IPv4 address in any form a lenient parser reads: one to four parts
// separated by dots, the last part filling the bytes that remain.
bool ReadIpv4(const AnsiText& text, unsigned long* address) {
    const TextList parts = SplitText(text, ".");
    if (parts.empty() || parts.size() > 4 || text.back() == '.') return false;
    unsigned long long result = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        unsigned long long value = 0;
        if (!ReadAddressPart(parts[i], &value)) return false;
        const bool last = i + 1 == parts.size();
        const unsigned long long limit = last ? (0xFFFFFFFFull >> (8 * i)) : 0xFF;
        if (value > limit) return false;
        result |= last ? value : value << (8 * (3 - i));
    }
    *address = static_cast<unsigned long>(result);
    return true;
}

// An IPv6 address written as a literal name: the groups joined by '-' in
// place of ':' ("--" for "::"), an optional zone after 's', then
// ".ipv6-literal.net". Gives the eight groups.
bool ReadIpv6LiteralName(const AnsiText& name, unsigned groups[8]) {
    const AnsiText suffix = ".ipv6-literal.net";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    AnsiText address = name.substr(0, name.size() - suffix.size());
    const size_t zone = address.find('s');
    if (zone != AnsiText::npos) address.resize(zone);
    const size_t gap = address.find("--");
    if (gap != AnsiText::npos && address.find("--", gap + 1) != AnsiText::npos) return false;
    auto readGroups = [](const AnsiText& text, TextList* out) {
        out->clear();
        if (text.empty()) return true;
        if (text.front() == '-' || text.back() == '-') return false;
        *out = SplitText(text, "-");
        for (const AnsiText& group : *out) {
            unsigned long long value = 0;
            if (group.empty() || group.size() > 4 || !ReadAddressPart("0x" + group, &value)) return false;
        }
        return true;
    };
    TextList head, tail;
    if (gap == AnsiText::npos) {
        if (!readGroups(address, &head) || head.size() != 8) return false;
    } else if (!readGroups(address.substr(0, gap), &head) || !readGroups(address.substr(gap + 2), &tail) ||
               head.size() + tail.size() > 7) {
        return false;
    }
    for (int i = 0; i < 8; ++i) groups[i] = 0;
    auto value = [](const AnsiText& group) {
        unsigned long long result = 0;
        ReadAddressPart("0x" + group, &result);
        return static_cast<unsigned>(result);
    };
    for (size_t i = 0; i < head.size(); ++i) groups[i] = value(head[i]);
    for (size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = value(tail[i]);
    return true;
}

bool IsLoopbackIpv6(const unsigned groups[8]) {
    for (int i = 0; i < 5; ++i) {
        if (groups[i] != 0) return false;
    }
    if (groups[5] == 0 && groups[6] == 0) return groups[7] == 1;  // ::1
    return groups[5] == 0xFFFF && (groups[6] >> 8) == 127;        // ::ffff:127.x.x.x
}

// A path as compared: its start ("", "\\" or "\\\\") and its elements.
struct Comparable {
    AnsiText start;
    TextList elements;
};

Comparable ComparableOf(const AnsiText& path) {
    Comparable result;
    ComparableParts(path, &result.start, &result.elements);
    return result;
}

// True when `outer` equals `inner` or holds it, element by element.
bool HoldsOrEquals(const Comparable& outer, const Comparable& inner) {
    if (outer.start != inner.start || outer.elements.size() > inner.elements.size()) return false;
    for (size_t i = 0; i < outer.elements.size(); ++i) {
        if (outer.elements[i] != inner.elements[i]) return false;
    }
    return true;
}

// True when the elements of `path` from `from` on equal those of `place`
// from `placeFrom` on, or hold them.
bool HoldsOrEqualsPlace(const TextList& path, size_t from, const TextList& place, size_t placeFrom) {
    if (path.size() - from > place.size() - placeFrom) return false;
    for (size_t i = from; i < path.size(); ++i) {
        if (path[i] != place[placeFrom + i - from]) return false;
    }
    return true;
}

// `path`, which lies in a profile whose elements end before `from`, is one
// of the profile's standard places or a OneDrive folder at its top, or a
// folder that holds one.
bool IsStandardPlaceOfProfile(const Comparable& path, size_t from) {
    if (path.elements.size() == from + 1 && IsOneDriveFolderName(path.elements[from])) return true;
    for (const AnsiText& place : StandardProfilePlaces()) {
        if (HoldsOrEqualsPlace(path.elements, from, ComparableOf(place).elements, 0)) return true;
    }
    return false;
}

// `path` inside the folder of profiles `profiles`: the profile itself, or
// one of its places (a standard one, or that of a protected folder in a
// profile beside it), or a folder that holds one.
bool IsProfileOrItsOwnFolder(const Comparable& path, const Comparable& profiles, const TextList& protectedFolders) {
    if (!HoldsOrEquals(profiles, path)) return false;
    // Below the profile's own element: the folder of profiles and a profile
    // itself are protected as they are.
    const size_t from = profiles.elements.size() + 1;
    if (path.elements.size() <= from) return true;
    if (IsStandardPlaceOfProfile(path, from)) return true;
    for (const AnsiText& folder : protectedFolders) {
        const Comparable place = ComparableOf(folder);
        if (place.elements.size() > from && HoldsOrEquals(profiles, place) &&
            HoldsOrEqualsPlace(path.elements, from, place.elements, from)) {
            return true;
        }
    }
    return false;
}

// `path` is the listed profile `profile`, holds it, or is one of its
// standard places or a folder that holds one.
bool IsListedProfileOrItsPlace(const Comparable& path, const Comparable& profile) {
    if (HoldsOrEquals(path, profile)) return true;
    return HoldsOrEquals(profile, path) && IsStandardPlaceOfProfile(path, profile.elements.size());
}

// An element whose last character is a space or a dot. The second byte of a
// double-byte character is never either.
bool EndsInSpaceOrDot(const AnsiText& element) {
    return !element.empty() && (element.back() == ' ' || element.back() == '.');
}

// The device that the last element of a drive path names as the system
// reads it (Windows before 11, and Wine): the name after the last ':' that
// no '.' follows, up to its first '.', without the colons and spaces at its
// end: "CON", "nul.txt", "COM1 ", "aux:". Empty for any other name.
AnsiText DeviceNamed(const AnsiText& path) {
    AnsiText name = CutElements(path, 0).back();
    while (!name.empty() && name.back() == ':') name.pop_back();
    size_t start = 0;
    for (size_t pos = 0; pos < name.size(); pos += CharSize(name, pos)) {
        if (name[pos] == ':' && (pos + 1 == name.size() || name[pos + 1] != '.')) start = pos + 1;
    }
    name.erase(0, start);
    const size_t dot = name.find('.');
    if (dot != AnsiText::npos) {
        name.erase(dot);
        if (!name.empty() && name.back() == ':') name.pop_back();
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const AnsiText comparable = ComparableElement(name);
    static const char* const kDevices[] = {"aux", "con", "nul", "prn"};
    for (const char* device : kDevices) {
        if (comparable == device) return name;
    }
    const bool numbered = comparable.size() == 4 && (comparable.compare(0, 3, "com") == 0 ||
                                                     comparable.compare(0, 3, "lpt") == 0);
    return numbered && comparable[3] >= '1' && comparable[3] <= '9' ? name : AnsiText();
}

// `element` with its trailing dots and spaces dropped, as the system drops
// them from the end of a path.
AnsiText WithoutTrailingDotsAndSpaces(AnsiText element) {
    while (EndsInSpaceOrDot(element)) element.pop_back();
    return element;
}

// The shares that every Windows computer makes of its own drives and
// services ("C$", "ADMIN$", "IPC$", "PRINT$"): each is another name for a
// place that no installation needs. A share that only ends in '$' is merely
// hidden from browsing and may hold programs. `share` is in comparable form.
bool IsAdministrativeShare(const AnsiText& share) {
    if (share.size() == 2 && IsAsciiLetter(share[0]) && share[1] == '$') return true;
    static const char* const kServiceShares[] = {"ADMIN$", "IPC$", "PRINT$"};
    for (const char* name : kServiceShares) {
        if (share == ComparableElement(name)) return true;
    }
    return false;
}

}  // namespace

TextList StandardProfilePlaces() {
    // Each group: a folder of the profile ("" for the profile itself) and
    // the places in it, separated by '|'. First the user's own files and
    // settings and the user's own folder of programs, then the per-user
    // known folders at their default places, which a system may not report
    // (Wine reports no path for AppData\Local\Programs\Common).
    static const char* const kGroups[][2] = {
        {"", "Desktop|Documents|Downloads|Pictures|Music|Videos|Favorites|OneDrive|Contacts|Links|Saved Games|"
             "Searches|3D Objects"},
        {"AppData\\", "Local\\Programs|LocalLow|Roaming|Local\\Programs\\Common|Desktop|Documents|Favorites|"
                      "ProgramData"},
        {"Music\\", "Playlists"},
        {"Pictures\\", "Camera Roll|Saved Pictures|Screenshots|Slide Shows"},
        {"Videos\\", "Captures"},
        {"AppData\\Local\\Microsoft\\Windows\\",
         "Application Shortcuts|Burn\\Burn|ConnectedSearch\\History|ConnectedSearch\\Templates|GameExplorer|"
         "History|INetCache|INetCookies|Ringtones|RoamedTileImages|RoamingTiles"},
        {"AppData\\Roaming\\Microsoft\\",
         "Internet Explorer\\Quick Launch\\User Pinned\\ImplicitAppShortcuts|Windows\\AccountPictures|"
         "Windows\\Libraries|Windows\\Network Shortcuts|Windows\\Printer Shortcuts|Windows\\Recent|"
         "Windows\\SendTo|Windows\\Start Menu\\Programs\\Administrative Tools|"
         "Windows\\Start Menu\\Programs\\Startup|Windows\\Templates"},
    };
    TextList places;
    for (const auto& group : kGroups) {
        for (const AnsiText& place : SplitText(group[1], "|")) places.push_back(group[0] + place);
    }
    return places;
}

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

bool IsThisMachine(const AnsiText& server, const TextList& machineNames) {
    const AnsiText name = ComparableElement(server);
    if (name.empty()) return false;
    if (name == "localhost") return true;
    unsigned long address = 0;
    if (ReadIpv4(name, &address) && (address >> 24) == 127) return true;
    unsigned groups[8];
    if (ReadIpv6LiteralName(name, groups) && IsLoopbackIpv6(groups)) return true;
    for (const AnsiText& machine : machineNames) {
        if (!machine.empty() && ComparableElement(machine) == name) return true;
    }
    return false;
}

FolderVerdict CheckFolderForRemoval(const AnsiText& path, const RemovalGuard& guard) {
    // "X:" on its own becomes "X:\" once the script adds its backslash.
    if (path.size() == 2 && IsAsciiLetter(path[0]) && path[1] == ':') return FolderVerdict::kRoot;
    if (!IsFullPath(path)) return FolderVerdict::kNotFullPath;
    const TextList written = CutElements(path, LeadingSeparators(path));
    for (const AnsiText& element : written) {
        if (IsDotsAndSpaces(element)) return FolderVerdict::kNotFullPath;
    }
    for (const AnsiText& element : written) {
        if (EndsInSpaceOrDot(element)) return FolderVerdict::kSpaceOrDotAtEnd;
    }
    if (!IsScriptSafePath(path)) return FolderVerdict::kUnsafeText;

    const Comparable comparable = ComparableOf(path);
    const AnsiText& start = comparable.start;
    const TextList& elements = comparable.elements;
    const bool driveRoot = start.empty() && elements.size() == 1;
    const bool shareRoot = start == "\\\\" && elements.size() == 2;
    if (driveRoot || shareRoot) return FolderVerdict::kRoot;

    // A stream: any ':' after the drive's own.
    for (size_t pos = start.empty() ? 2 : 0; pos < path.size(); pos += CharSize(path, pos)) {
        if (path[pos] == ':') return FolderVerdict::kAlias;
    }
    if (start == "\\\\" && (IsAdministrativeShare(elements[1]) || IsThisMachine(elements[0], guard.machineNames))) {
        return FolderVerdict::kAlias;
    }

    if (!guard.complete) return FolderVerdict::kUnresolved;
    for (const AnsiText& folder : guard.protectedFolders) {
        if (!folder.empty() && HoldsOrEquals(comparable, ComparableOf(folder))) return FolderVerdict::kProtected;
    }
    for (const AnsiText& folder : guard.protectedTrees) {
        if (folder.empty()) continue;
        const Comparable tree = ComparableOf(folder);
        if (HoldsOrEquals(comparable, tree) || HoldsOrEquals(tree, comparable)) return FolderVerdict::kProtected;
    }
    for (const AnsiText& profile : guard.profiles) {
        if (!profile.empty() && IsListedProfileOrItsPlace(comparable, ComparableOf(profile))) {
            return FolderVerdict::kProtected;
        }
    }
    for (const AnsiText& folder : guard.profileFolders) {
        if (folder.empty()) continue;
        const Comparable profiles = ComparableOf(folder);
        if (HoldsOrEquals(comparable, profiles) ||
            IsProfileOrItsOwnFolder(comparable, profiles, guard.protectedFolders)) {
            return FolderVerdict::kProtected;
        }
    }
    return FolderVerdict::kRemovable;
}

bool IsOneDriveFolderName(const AnsiText& name) {
    const AnsiText comparable = ComparableElement(name);
    const AnsiText business = "onedrive - ";
    return comparable == "onedrive" ||
           (comparable.size() > business.size() && comparable.compare(0, business.size(), business) == 0);
}

bool SpellsEveryCharacter(unsigned codePage) {
    constexpr unsigned kUtf8 = 65001;
    constexpr unsigned kGb18030 = 54936;
    return codePage == kUtf8 || codePage == kGb18030;
}

TextList ShareFormsOf(const AnsiText& path, const std::vector<DriveMapping>& mappings) {
    TextList forms;
    if (path.size() < 2 || !IsAsciiLetter(path[0]) || path[1] != ':') return forms;
    const AnsiText rest = path.substr(2);
    for (const DriveMapping& mapping : mappings) {
        if ((mapping.letter | 0x20) != (path[0] | 0x20)) continue;
        const AnsiText share = WithoutTrailingBackslashes(mapping.remotePath);
        const Comparable comparable = ComparableOf(share);
        if (!IsFullPath(share) || comparable.start != "\\\\" || comparable.elements.size() < 2) continue;
        // "X:" alone or "X:\...": nothing else is a full path on the drive.
        if (!rest.empty() && !IsSeparator(rest[0])) continue;
        forms.push_back(share + rest);
    }
    return forms;
}

AnsiText ShareOfLinkTarget(const AnsiText& substituteName) {
    const AnsiText prefix = "\\??\\unc\\";
    if (substituteName.size() <= prefix.size() ||
        ComparableElement(substituteName.substr(0, prefix.size() - 1)) + "\\" != prefix) {
        return AnsiText();
    }
    const AnsiText share = "\\\\" + substituteName.substr(prefix.size());
    return IsFullPath(share) ? share : AnsiText();
}

bool CanHoldProfiles(const AnsiText& folder) {
    if (!IsFullPath(folder)) return false;
    const Comparable comparable = ComparableOf(folder);
    return comparable.elements.size() > (comparable.start.empty() ? 1u : 2u);
}

bool IsLocalDevice(const AnsiText& driveDevice) {
    const AnsiText device = ComparablePath(driveDevice);
    const AnsiText devices = "\\device\\";
    if (device.compare(0, devices.size(), devices) != 0 || device.size() == devices.size()) return false;
    // A redirector's drive names the logon it was mapped in after "\;"
    // ("\Device\LanmanRedirector\;Z:0000000000012345\server\share"); the
    // multiple UNC provider and the redirectors themselves are the network.
    if (device.find("\\;") != AnsiText::npos || device.find("redirector") != AnsiText::npos) return false;
    const AnsiText name = device.substr(devices.size(), device.find('\\', devices.size()) - devices.size());
    return name != "mup";
}

AnsiText ShareOfDriveDevice(const AnsiText& driveDevice) {
    // The elements after the last one that names a logon (";Z:<logon id>").
    const TextList elements = CutElements(driveDevice, 0);
    size_t logon = elements.size();
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i].empty() && elements[i][0] == ';') logon = i;
    }
    if (logon + 2 >= elements.size() || elements[logon + 1].empty() || elements[logon + 2].empty()) {
        return AnsiText();
    }
    AnsiText share = "\\\\" + elements[logon + 1];
    for (size_t i = logon + 2; i < elements.size(); ++i) share += "\\" + elements[i];
    return share;
}

AnsiText WithoutTrailingBackslashes(const AnsiText& path) {
    AnsiText result = path;
    while (EndsWithBackslash(result) && !(result.size() == 3 && result[1] == ':')) result.pop_back();
    return result;
}

AnsiText PathFromFinalPath(const AnsiText& finalPath) {
    if (finalPath.compare(0, 4, "\\\\?\\") != 0) return AnsiText();
    AnsiText rest = finalPath.substr(4);
    if (rest.size() >= 3 && IsAsciiLetter(rest[0]) && rest[1] == ':' && rest[2] == '\\') return rest;
    if (rest.size() > 4 && ComparableElement(rest.substr(0, 3)) == "unc" && rest[3] == '\\') {
        return "\\\\" + rest.substr(4);
    }
    return AnsiText();
}

bool IsLinkOrJunction(unsigned long attributes, unsigned long reparseTag) {
    if (attributes == kNoAttributes || (attributes & kReparsePointAttribute) == 0) return false;
    return reparseTag == 0 || (reparseTag & kNameSurrogateTag) != 0;
}

FolderVerdict CheckFolderWithFacts(const AnsiText& path, const FolderFacts& facts, const RemovalGuard& guard) {
    FolderVerdict verdict = CheckFolderForRemoval(path, guard);
    if (verdict != FolderVerdict::kRemovable) return verdict;
    // Short names, "\.." and trailing dots are read by the system, not by us.
    if (facts.longFullPath.empty()) return FolderVerdict::kUnresolved;
    verdict = CheckFolderForRemoval(facts.longFullPath, guard);
    if (verdict != FolderVerdict::kRemovable) return verdict;
    if (facts.attributes == kNoAttributes) return FolderVerdict::kUnresolved;
    if (IsLinkOrJunction(facts.attributes, facts.reparseTag)) return FolderVerdict::kLink;
    // Where the folder really is, through links of the folders above it too.
    const AnsiText resolved = PathFromFinalPath(facts.finalPath);
    if (resolved.empty()) return FolderVerdict::kUnresolved;
    return CheckFolderForRemoval(resolved, guard);
}

AnsiText LexicalFullPath(const AnsiText& line) {
    if (!IsFullPath(line) || !IsCodePage936Text(line)) return AnsiText();
    // The root, which ".." never rises above, and the elements after it.
    AnsiText root;
    TextList elements;
    if (IsSeparator(line[0])) {
        const TextList parts = CutElements(line, 2);
        root = "\\\\" + parts[0] + "\\" + parts[1];
        if (parts.size() > 2) root += '\\';
        elements.assign(parts.begin() + 2, parts.end());
    } else {
        const AnsiText device = DeviceNamed(line);
        if (!device.empty()) return "\\\\.\\" + device;
        root = line.substr(0, 2) + "\\";
        elements = CutElements(line, 3);
    }
    TextList kept;
    bool endsInSeparator = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const AnsiText& element = elements[i];
        const bool last = i + 1 == elements.size();
        if (element.empty()) {
            // A repeated separator, or the one at the end.
            endsInSeparator = last;
        } else if (element == "." || element == "..") {
            if (element == ".." && !kept.empty()) kept.pop_back();
        } else if (last) {
            kept.push_back(element);
        } else {
            // Before a separator one dot goes ("a..\" becomes "a.\"), and
            // an element of three dots is no step.
            kept.push_back(element.back() == '.' ? element.substr(0, element.size() - 1) : element);
        }
    }
    if (!endsInSeparator && !kept.empty()) {
        kept.back() = WithoutTrailingDotsAndSpaces(kept.back());
        // A last element of dots and spaces only leaves the separator before it.
        if (kept.back().empty()) {
            kept.pop_back();
            endsInSeparator = true;
        }
    }
    AnsiText path = root;
    for (size_t i = 0; i < kept.size(); ++i) path += (i > 0 ? "\\" : "") + kept[i];
    if (endsInSeparator && !kept.empty()) path += '\\';
    return path;
}

LinePath JudgeLinePath(const AnsiText& line, const AnsiText& fullPath, bool fileLine) {
    if (!IsFullPath(line)) return LinePath::kNoFullPath;
    if (!IsFullPath(fullPath)) return LinePath::kUnresolved;
    if (fileLine && EndsWithBackslash(fullPath)) return LinePath::kNamesFolder;
    const TextList elements = CutElements(fullPath, LeadingSeparators(fullPath));
    for (const AnsiText& element : elements) {
        if (IsDotsAndSpaces(element)) return LinePath::kUnresolved;
    }
    for (const AnsiText& element : elements) {
        if (EndsInSpaceOrDot(element)) return LinePath::kSpaceOrDotAtEnd;
    }
    return LinePath::kUsable;
}

FolderVerdict CheckFolderLine(const AnsiText& line, const AnsiText& fullPath, const RemovalGuard& guard) {
    if (line.size() == 2 && IsAsciiLetter(line[0]) && line[1] == ':') return FolderVerdict::kRoot;
    switch (JudgeLinePath(line, fullPath, false)) {
        case LinePath::kUsable: break;
        case LinePath::kNoFullPath: return FolderVerdict::kNotFullPath;
        case LinePath::kSpaceOrDotAtEnd: return FolderVerdict::kSpaceOrDotAtEnd;
        case LinePath::kUnresolved:
        case LinePath::kNamesFolder: return FolderVerdict::kUnresolved;
    }
    // Only the full path goes into the script; a byte that could break one
    // in the line itself says that it was not written as a path at all.
    if (!IsScriptSafePath(line)) return FolderVerdict::kUnsafeText;
    return CheckFolderForRemoval(fullPath, guard);
}

AnsiText RemovalTopOf(const AnsiText& longFullPath, const AnsiText& resolvedPath) {
    if (resolvedPath.empty() || ComparablePath(longFullPath) == ComparablePath(resolvedPath)) return longFullPath;
    return WithoutTrailingBackslashes(resolvedPath);
}
