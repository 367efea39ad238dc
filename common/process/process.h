// Process environment and launching (Win32).
#pragma once

#include "process/show_mode.h"
#include "text/ansi_text.h"

// Start-up of both programs, before any of their own logic: narrows the DLL
// search to the system folder, fixes the run directory and executable name
// from the whole module path (both empty when it cannot be read whole), and
// makes the run directory the current directory (inherited by children).
void StartUp();

AnsiText GetRunDirectory();
AnsiText GetExecutableName();
TextList GetArguments();

// Starts `commandLine` as a process (no inherited handles). With `wait` it
// blocks until the process ends; otherwise it gives the process up to 1000 ms
// to become idle. False when the process could not be created.
bool RunProgram(const AnsiText& commandLine, bool wait, ShowMode showMode = kShowNormal);

// Runs the batch script `scriptPath` through the system folder's cmd.exe,
// named as the application, under the interpreter's defaults
// (ScriptInterpreterCommandLine), hidden and without a console window. Waits
// as RunProgram does. False when the system folder cannot be read or the
// process could not be created.
bool RunBatchScript(const AnsiText& scriptPath, bool wait);

// The system folder, read whole, without a trailing backslash; empty when it
// cannot be read.
AnsiText GetSystemFolder();

// Has the shell carry out "open" on `target`, synchronously (the call
// returns once the shell has handed the work over) and without error boxes of
// its own, with COM initialised around the call. False only when the shell
// reports that the file was not found.
bool ShellOpen(const AnsiText& target, const AnsiText* parameters, int show);

// The same, with the program that the shell starts for `target` started in
// `workingFolder` in place of the current directory (an empty text keeps the
// current directory). A browser started for an address keeps its working
// folder while it runs, and a folder in use cannot be removed.
bool ShellOpenIn(const AnsiText& target, const AnsiText* parameters, int show, const AnsiText& workingFolder);

// What the shell made of a checked "open".
enum class ShellStart {
    kCarriedOut,      // the call succeeded
    kNothingStarted,  // it failed before starting anything: the file or its folder is
                      // missing, or no program is registered for its type
    kFailed,          // it failed otherwise: a program may have been started all the same
};

// The same call, judged by the shell's own result: a failure also when no
// program is registered for the file's type or the registered one cannot be
// started or reports an error.
ShellStart ShellOpenChecked(const AnsiText& target, const AnsiText* parameters, int show);

void SleepMs(int milliseconds);

[[noreturn]] void EndProgram();
