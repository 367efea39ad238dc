// The show modes of RunProgram and ShellOpen, mapped to the system's show
// commands. Kept apart from the Win32 layer so the mapping is testable anywhere.
#pragma once

using ShowMode = int;  // 1 hidden ... 6 minimized not activated

constexpr ShowMode kShowHidden = 1;
constexpr ShowMode kShowNormal = 2;
constexpr ShowMode kShowMinimizedNotActivated = 6;

// System show command (SW_*) for a RunProgram show mode; out-of-range counts
// are clamped (above 6 as 6, 0 or below as 1).
int ShowModeToCommand(ShowMode mode);

// ShellOpen's own numbering of its show values.
constexpr int kShellShowNormal = 0;
constexpr int kShellShowHidden = 1;
constexpr int kShellShowMinimizedNotActivated = 2;

// System show command for ShellOpen's own numbering: 1 hidden, 2 minimized
// without activation, anything else normal.
int ShellShowToCommand(int show);
