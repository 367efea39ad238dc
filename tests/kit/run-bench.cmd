@echo off
rem The benchmark's figures measured on this Windows: the launcher beside a
rem minimal program making the same calls, the uninstaller's start, and the
rem removal of the benchmark's tree beside "rd /s /q", in interleaved pairs.
rem The same checks and set-up as run-tests.cmd, which it calls.
rem   run-bench.cmd [/disposable]
call "%~dp0run-tests.cmd" /bench %*
exit /b %ERRORLEVEL%
