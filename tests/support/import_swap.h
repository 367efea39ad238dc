// Redirects one of this program's own imports, so a test can see exactly
// what the code under test hands to the system (the style of a message box,
// the mask of a shell call) and still pass the call on.
#pragma once

// Swaps the import address of dll!function in the running program's import
// table; returns the previous address, or nullptr when the program does not
// import that function by name from that DLL.
void* SwapImport(const char* dll, const char* function, void* replacement);
