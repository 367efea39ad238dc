@echo off
rem The benchmark's figures measured on this Windows: the launcher beside a
rem minimal program making the same calls, the uninstaller's start, and the
rem removal of the benchmark's tree beside "rd /s /q", in interleaved pairs.
rem The same checks and set-up as run-tests.cmd, which it hands over to.
rem   run-bench.cmd [/disposable]
rem Not through "call", which would expand the folder's name a second time;
rem the short form where Wine's cmd has lost a "%" of it (see run-tests.cmd).
setlocal EnableExtensions DisableDelayedExpansion
set "HERE=%~dp0"
if not exist "%HERE%run-tests.cmd" set "HERE=%~dps0"
"%HERE%run-tests.cmd" /bench %*
