@echo off
rem The benchmark's figures measured on this Windows: the launcher beside a
rem minimal program making the same calls, the uninstaller's start, and the
rem removal of the benchmark's tree (16,000 files) beside bare_delete.exe,
rem which makes one delete per entry, and beside "rd /s /q", in rounds whose
rem order alternates, with the two ratios. The same checks and set-up as
rem run-tests.cmd, which it hands over to.
rem   run-bench.cmd [/disposable] [RUNS [FOLDERS [ROUNDS [PARTS [FILES]]]]]
rem     as ./run bench takes them: 5 runs per start-up timing, 1600 folders
rem     of 10 files removed in 5 rounds, PARTS "launcher,box,guard,removal"
rem     (or memory: the uninstaller's memory removing FILES files, a fifth
rem     argument, 200000 by default, in a flat tree and a wide one)
rem Not through "call", which would expand the folder's name a second time;
rem the short form where Wine's cmd has lost a "%" of it (see run-tests.cmd).
setlocal EnableExtensions DisableDelayedExpansion
set "HERE=%~dp0"
if not exist "%HERE%run-tests.cmd" set "HERE=%~dps0"
if exist "%HERE%run-tests.cmd" goto hand_over
rem Double-clicked, the window would close with this unread: it waits.
echo run-bench: run-tests.cmd is not beside this script; run run-bench.cmd from the extracted kit.
echo   Nothing was changed. Press a key to close this window.
pause >nul
exit /b 2
:hand_over
rem run-tests.cmd makes the checks, and waits for a key where the console is
rem its own, for the figures as for a refusal.
"%HERE%run-tests.cmd" /bench %*
