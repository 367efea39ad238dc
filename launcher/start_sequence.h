// The launcher's one job: start the application's server script, give it time
// to come up, and open the start page.
#pragma once

#include "text/ansi_text.h"

constexpr char kStartScriptName[] = "start.bat";
constexpr char kStartPage[] = "http://127.0.0.1:8088/win11.html";
constexpr int kServerStartPauseMs = 3000;

// Command line that starts the start script beside the launcher; empty
// when the run directory is not known.
AnsiText StartScriptCommand(const AnsiText& runDirectory);

// Runs the sequence and ends the process.
[[noreturn]] void StartSequence();
