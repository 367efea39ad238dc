// What a test needs when it runs from the Windows test kit (run-tests.cmd)
// instead of under CTest: there is no Linux host to make links, plant names
// or record the browser, so those set-ups are made here with Windows calls.
// Each maker returns the empty text on success, or a plain sentence saying
// what the machine lacks, for the test to skip with.
// Texts are code page 936 bytes, passed to the narrow (ANSI) calls.
#pragma once

#include <string>

namespace testsupport {

// True when run-tests.cmd started this program: it sets WINAPPS_KIT to the
// kit's folder. Chooses how a set-up is made, never what a program must do.
bool RunsFromKit();

// A folder junction at `link` (a new, empty folder is made there) leading
// to the folder `target`, made with FSCTL_SET_REPARSE_POINT, which needs no
// privilege, and checked to resolve to `target`.
std::string MakeJunction(const std::string& link, const std::string& target);

// A symbolic link at `link` to `target` (a folder link when `folder`),
// checked to resolve to it. Tries the unprivileged form (Developer Mode)
// first.
std::string MakeSymbolicLink(const std::string& link, const std::string& target, bool folder);

// Removes `link` as itself, never its target; false when `link` is no
// link, or where the system cannot remove a link as itself (Wine).
bool RemoveLinkItself(const std::string& link);

// The links the uninstaller's link cases name, as tests/wine/host-links
// makes them from the host: C:\winapps-tests\links\documents (to the user's
// Documents), links\profile (to the user's profile) and links\folder (to
// C:\winapps-tests\link-target, made here when missing), as junctions.
std::string MakeTestLinks();
void RemoveTestLinks();

}  // namespace testsupport
