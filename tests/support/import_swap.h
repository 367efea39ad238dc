// Redirects one import of the test program, so a test can see what the
// shared layer (linked into the program) really hands to the system.
#pragma once

namespace testsupport {

// Swaps the import address of dll!function in this program; returns the
// previous address, or nullptr when the import is not there by name.
void* SwapImport(const char* dll, const char* function, void* replacement);

}  // namespace testsupport
