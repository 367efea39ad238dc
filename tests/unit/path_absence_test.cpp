#include "files/path_absence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only an answer that nothing is there lets a path count as removed; a
// drive or share that does not answer, or a path the system would not read,
// says nothing of it.
TEST(AbsenceFromError, OnlyNotFoundMeansNothingIsThere) {
    const struct {
        unsigned long error;
        PathAbsence absence;
    } cases[] = {
        {2, PathAbsence::kNothingThere},     // file not found
        {3, PathAbsence::kNothingThere},     // path not found
        {267, PathAbsence::kNothingThere},   // a file where a folder must be
        {123, PathAbsence::kNothingThere},   // a name no file can have
        {161, PathAbsence::kNothingThere},   // bad path name
        {15, PathAbsence::kUnreachable},     // no such drive
        {21, PathAbsence::kUnreachable},     // drive not ready
        {1112, PathAbsence::kUnreachable},   // no medium
        {53, PathAbsence::kUnreachable},     // no such server
        {67, PathAbsence::kUnreachable},     // no such share
        {1231, PathAbsence::kUnreachable},   // network unreachable
        {5, PathAbsence::kUnknown},          // access denied: also a folder pending deletion
        {32, PathAbsence::kUnknown},         // sharing violation
        {206, PathAbsence::kUnknown},        // name too long
        {303, PathAbsence::kUnknown},        // delete pending
        {1920, PathAbsence::kUnknown},       // cannot be accessed by the system (a broken link)
        {0, PathAbsence::kUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AbsenceFromError(c.error), c.absence) << c.error;
    }
}

TEST(PathRoot, DriveAndShareRootsOnly) {
    const struct {
        std::string path;
        std::string root;
    } cases[] = {
        {"C:\\App\\x.txt", "C:\\"},
        {"q:/data", "q:\\"},
        {"C:\\", "C:\\"},
        {"\\\\srv\\share\\App", "\\\\srv\\share\\"},
        {"\\\\srv\\share", "\\\\srv\\share\\"},
        {"//srv/share/x", "\\\\srv\\share\\"},
        {"\\\\srv\\\x81\x5C\\x", "\\\\srv\\\x81\x5C\\"},  // 乗: its second byte is no separator
        {"\\\\\x81\x5C\\share", "\\\\\x81\x5C\\share\\"},
        {"", ""},
        {"C:", ""},
        {"App\\x", ""},
        {"\\\\srv", ""},
        {"\\\\srv\\", ""},
        {"\\\\?\\C:\\App", ""},
        {"\\\\.\\C:\\App", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathRoot(c.path), c.root) << c.path;
    }
}

}  // namespace
