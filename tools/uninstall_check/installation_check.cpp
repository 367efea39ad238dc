#include "installation_check.h"

#include <windows.h>

#include "files/files.h"
#include "files/path_absence.h"
#include "files_in_use.h"
#include "folder_plan.h"
#include "removal_guard.h"
#include "text/whole_text.h"
#include "tree_check.h"
#include "uninstall_texts.h"

namespace {

AnsiText Bracketed(const AnsiText& text) { return "[" + text + "]"; }

// Why a path that is not known to be gone cannot be confirmed: the words
// only, the decision is PathIsGone's.
AnsiText WhyNotGone(const AnsiText& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return "it is there";
    const DWORD error = GetLastError();
    if (AbsenceFromError(error) == PathAbsence::kUnknown) {
        return "cannot be examined (error " + NumberToText(error) + "), so it is not known to be gone";
    }
    return "cannot be reached: its drive or share does not answer, so it is not known to be gone";
}

// Links found inside are listed up to this many; the count says the rest.
constexpr size_t kLinksListed = 20;

// A path of the walk ("\\?\X:\..." or "\\?\UNC\...") as the user knows it,
// in code page 936; a character the code page has not shows as '?'.
AnsiText Shown(const WideText& path) {
    AnsiText narrow = ReadWholeText([&](char* buffer, unsigned long capacity) -> unsigned long {
        const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, buffer,
                                                static_cast<int>(capacity), nullptr, nullptr);
        if (written > 0) return static_cast<unsigned long>(written - 1);  // without the terminator
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? capacity : 0;
    });
    const AnsiText plain = PathFromFinalPath(narrow);
    return plain.empty() ? narrow : plain;
}

AnsiText Counted(unsigned long long count, const char* one, const char* many) {
    return NumberToText(static_cast<std::int64_t>(count)) + " " + (count == 1 ? one : many);
}

// What the removal of a folder would take, and what would stop it: the
// uninstaller's own walk, made before anything goes.
void AddTreeFindings(CheckReport* report, const JudgedFolder& folder) {
    const TreeCheck tree = CheckFolderTree(folder);
    AddLine(report, AnsiText("  ") + (Blocks(tree) ? "up to the entry in use, it holds " : "it holds ") +
                        Counted(tree.files, "file", "files") + " in " + Counted(tree.folders, "folder", "folders") +
                        " (itself included), " + Counted(tree.bytes, "byte", "bytes") + ", " +
                        Counted(tree.links.size(), "link or junction", "links or junctions"));
    for (size_t i = 0; i < tree.links.size() && i < kLinksListed; ++i) {
        AddLine(report, "  link inside, never followed: " + Bracketed(Shown(tree.links[i].path)));
    }
    if (!Blocks(tree)) return;
    const AnsiText blocking = Shown(tree.blockingPath);
    AddFinding(report, Outcome::kBlocks,
               "stops the uninstall: " + Bracketed(blocking) + ", " + BlockReasonName(tree.reason) +
                   "; nothing at all would be removed");
    // The walk stops at the first entry; the folder itself is most often a
    // process's current folder.
    if (blocking == folder.path && tree.reason == BlockReason::kNotSharingDelete) {
        AddLine(report, "  (the folder itself: the current folder of a running program, such as a server started "
                        "from it or a console open there; close it and check again)");
    }
}

void AddFolderFindings(CheckReport* report, const JudgedFolder& folder) {
    if (folder.line.empty()) {
        AddFinding(report, Outcome::kFine, "empty: names no folder, nothing to remove");
        return;
    }
    AddFullPathShown(report, folder.line, folder.fullPath);
    if (folder.refusedByText) {
        AddFolderLineRefusal(report, folder.verdict);
        return;
    }
    if (WillRemoveFolder(folder)) {
        AddFinding(report, Outcome::kFine, "removed with everything in it, as " + Bracketed(folder.path));
        AddTreeFindings(report, folder);
        return;
    }
    if (!FolderLeft(folder)) {
        AddFinding(report, Outcome::kNothingThere,
                   "not there: nothing to remove, which the uninstaller counts as done");
        return;
    }
    AnsiText words;
    if (folder.verdict == FolderVerdict::kRemovable) {
        words = "not a folder: it stays";
    } else if (folder.verdict == FolderVerdict::kUnresolved) {
        words = WhyNotGone(folder.fullPath);
    } else {
        words = AnsiText(FolderVerdictWords(folder.verdict)) + "; it stays";
    }
    AddFinding(report, Outcome::kStays, words);
}

void AddSingleFileFindings(CheckReport* report, const JudgedFile& file) {
    if (!AddSingleFileLineFindings(report, file.line, file.verdict, file.path)) return;
    // From here on the one path the uninstaller probes and deletes.
    const AnsiText& path = file.path;
    if (PathIsGone(path)) {
        AddFinding(report, Outcome::kNothingThere, "not there: nothing to delete, which the uninstaller counts as done");
        return;
    }
    if (IsDirectory(path)) {
        AddFinding(report, Outcome::kStays, "a folder: line 3 is deleted as a file and only as one, so it stays");
        return;
    }
    // The uninstaller's own verdict, made before anything goes.
    const BlockReason reason = CheckSingleFile(path);
    if (reason != BlockReason::kNone && !SingleFileBlocks(reason)) {
        AddFinding(report, Outcome::kStays, AnsiText(BlockReasonName(reason)) +
                                                ", which waiting does not change: it stays, the rest goes");
    } else if (reason != BlockReason::kNone) {
        AddFinding(report, Outcome::kBlocks, "stops the uninstall: " + Bracketed(path) + ", " +
                                                 BlockReasonName(reason) + "; nothing at all would be removed");
    } else if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Its drive does not answer, or the uninstaller's call cannot reach it.
        AddFinding(report, Outcome::kStays, WhyNotGone(path) + "; it stays");
    } else {
        AddFinding(report, Outcome::kFine, "deleted: an existing file that nothing holds open");
    }
}

void AddProgramFileUnpinNote(CheckReport* report, const UninstallManifest& manifest) {
    const AnsiText program = manifest.programFolder + "\\" + manifest.programFileName;
    AddFinding(report, Outcome::kFine,
               "the taskbar unpin looks for " + Bracketed(program) + (FileExists(program) ? ", which is there" :
                                                                    ", which is not there") +
                   " (current Windows keeps a pin either way)");
}

// The first stage copies the uninstaller into the temporary folder as
// "卸载.exe" and the removal scripts are written there: without it, nothing
// goes.
void AddTemporaryFolderFindings(CheckReport* report) {
    const AnsiText forCopy = GetTempDirectoryForCopy();
    AddLine(report, "temporary folder: " + Bracketed(forCopy));
    if (forCopy.empty() || !IsDirectory(forCopy)) {
        AddFinding(report, Outcome::kBlocks,
                   "not a folder: the uninstaller cannot copy itself there, reports failure and removes nothing");
        report->firstStageFails = true;
        return;
    }
    const AnsiText earlier = forCopy + kRelocatedCopyName;
    if (!CanCopyOver(earlier)) {
        AddFinding(report, Outcome::kBlocks,
                   "an earlier " + Bracketed(kRelocatedCopyName) +
                       " there is read-only, hidden, running or held open: the copy cannot replace it, so the "
                       "uninstaller reports failure and removes nothing");
        report->firstStageFails = true;
        return;
    }
    if (GetTempDirectory().empty()) {
        AddFinding(report, Outcome::kStays,
                   "longer than the removal scripts allow: no script can be written, so both folders stay");
        return;
    }
    AddFinding(report, Outcome::kFine, "usable for the copy and the removal scripts");
}

}  // namespace

CheckReport CheckInstallation(const AnsiText& installFolder) {
    CheckReport report;
    AddLine(&report, "uninstall check of " + Bracketed(installFolder));
    // The first stage needs it before the manifest is read.
    AddTemporaryFolderFindings(&report);
    // As the uninstaller's second stage finds and reads it.
    const AnsiText manifestPath = installFolder + "\\" + kManifestFileName;
    AddLine(&report, "manifest " + Bracketed(manifestPath));
    if (!FileExists(manifestPath)) {
        AddLine(&report, "  missing: the uninstaller reports it and removes nothing");
        report.unreadBox = kTextManifestMissing;
        AddResult(&report);
        return report;
    }
    const ManifestReading reading = ReadManifestBytes(ReadFileBytes(manifestPath));
    AddManifestSummary(&report, reading);
    if (reading.fourLines) {
        const RemovalGuard guard = ReadRemovalGuard();
        const JudgedFolder program = JudgeFolder(reading.manifest.programFolder, guard);
        const JudgedFolder second = JudgeFolder(reading.manifest.secondFolder, guard);
        AddLineHeader(&report, reading, 0);
        AddFolderFindings(&report, program);
        AddLineHeader(&report, reading, 1);
        AddFolderFindings(&report, second);
        AddLineHeader(&report, reading, 2);
        if (guard.complete) {
            AddSingleFileFindings(&report, JudgeSingleFile(reading.manifest.singleFile));
        } else {
            AddFinding(&report, Outcome::kBlocks,
                       "stops the uninstall: what must never be removed could not be read, so the folder lines "
                       "are refused and nothing at all would be removed");
        }
        AddLineHeader(&report, reading, 3);
        AddProgramFileFindings(&report, reading.manifest.programFileName);
        AddProgramFileUnpinNote(&report, reading.manifest);
    }
    AddResult(&report);
    return report;
}
