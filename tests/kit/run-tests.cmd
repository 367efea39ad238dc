@echo off
rem The Windows test kit's runner: runs every test program of the kit on this
rem machine and writes each program's JUnit report, its output and a summary
rem to the results folder. The tests make folders, registry values and links
rem on the machine: it runs only where the machine may be thrown away.
rem   run-tests.cmd [/disposable] [/results:<folder>] [/only:<program>]... [/filter:<gtest filter>] [/nopause]
rem     /disposable   this machine may be thrown away (implied in Windows Sandbox)
rem     /results:     where the reports go (default: "results" beside the kit;
rem                   in Windows Sandbox C:\winapps-results, its mapped folder)
rem     /only:        runs only the named test programs (repeatable)
rem     /filter:      hands --gtest_filter to every program
rem     /nopause      never waits for a key (it waits only where the console
rem                   is its own, double-clicked, so that its window can be read)
rem   run-bench.cmd calls this with /bench: the same checks and set-up, then
rem   the benchmark's figures instead of the tests; after /bench, arguments
rem   that are no option go to the benchmark (RUNS FOLDERS ROUNDS PARTS).
rem Plain cmd without delayed expansion, so that "!" in a path stays itself;
rem what plain cmd cannot do safely (read XML, list a folder, handle any
rem path) kit_report.exe does. No path of the user's goes through "call",
rem which expands it a second time, or stands unquoted on a line.
setlocal EnableExtensions DisableDelayedExpansion
rem Wine's cmd expands a "%" inside an expanded value again, and so loses it
rem from the script's own path: there the short form, which has none, does.
set "KIT=%~dp0"
if not exist "%KIT%bin\kit_report.exe" set "KIT=%~dps0"
if "%KIT:~-1%"=="\" set "KIT=%KIT:~0,-1%"
set "WORK=C:\winapps-tests"
rem A test program still running after this many minutes has hung: it is
rem ended, with what it started, and counts as failed.
set PROGRAM_MINUTES=60
for %%I in ("%KIT%\..\results") do set "RESULTS=%%~fI"
set RESULTS_GIVEN=
set DISPOSABLE=
set BENCH=
set BENCH_ARGS=
set ONLY=
set FILTER=
set NOPAUSE=
set WAIT=
set SANDBOX=
set CODE=2

:arguments
if "%~1"=="" goto checks
set "ARG=%~1"
shift
if /i "%ARG%"=="/disposable" (set DISPOSABLE=1& goto arguments)
if /i "%ARG%"=="/bench" (set BENCH=1& goto arguments)
if /i "%ARG%"=="/nopause" (set NOPAUSE=1& goto arguments)
if /i "%ARG:~0,9%"=="/results:" (set "RESULTS=%ARG:~9%"& set RESULTS_GIVEN=1& goto arguments)
if /i "%ARG:~0,6%"=="/only:" (set "ONLY=%ONLY% "%ARG%""& goto arguments)
if /i "%ARG:~0,8%"=="/filter:" (set "FILTER=%ARG:~8%"& goto arguments)
if defined BENCH if not "%ARG:~0,1%"=="/" goto bench_argument
:unknown_argument
echo run-tests: unknown argument "%ARG%"; nothing was changed.
echo usage: run-tests.cmd [/disposable] [/results:^<folder^>] [/only:^<program^>] [/filter:^<gtest filter^>] [/nopause]
goto finish
:bench_argument
rem A count or the parts' names for the benchmark: letters, digits and
rem commas only, so that it can stand unquoted on its command line (Wine's
rem cmd loses a line that holds several quoted ones).
for /f "delims=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ," %%C in ("%ARG%") do goto unknown_argument
set "BENCH_ARGS=%BENCH_ARGS% %ARG%"
goto arguments

:checks
rem Every check comes before the first change. Each check of kit_report is
rem read by its exact codes: anything else (a program blocked by Smart App
rem Control or an antivirus, a crash) is no verdict, and the run stops.
if exist "%KIT%\bin\kit_report.exe" if exist "%KIT%\tests.txt" goto check_console
echo run-tests: "%KIT%" is not the kit folder (no bin\kit_report.exe or tests.txt beside this
echo   script); run run-tests.cmd from the extracted kit. Nothing was changed.
rem Without kit_report nothing tells a double-clicked window: it waits anyway.
if not defined NOPAUSE set WAIT=1
goto finish

:check_console
rem Double-clicked, the window closes as the runner ends: it then waits for
rem a key first, so that what it said can be read.
"%KIT%\bin\kit_report.exe" console
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" if not defined NOPAUSE set WAIT=1
if "%CODE%"=="0" goto check_machine
if "%CODE%"=="1" goto check_machine
goto kit_report_failed

:check_machine
echo checks (nothing is changed before they pass):
rem The uninstaller itself is started held and ended at once: whether
rem installer detection refuses it here is what decides.
"%KIT%\bin\kit_report.exe" elevation "%KIT%\bin\uninstaller.exe"
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" goto check_sandbox
if not "%CODE%"=="1" goto kit_report_failed
echo run-tests: the programs under test need an elevated console here; nothing was changed.
echo   uninstaller.exe asks for no execution level and is named like an installer,
echo   so with User Account Control on, Windows refuses to start it from a console
echo   that is not elevated (error 740), and so would every case that starts it.
echo   Open the console as an administrator (right-click, "Run as administrator")
echo   and run the kit again; Windows Sandbox's console is elevated already.
set CODE=2
goto finish

:check_sandbox
rem Windows Sandbox by its account, the token's user and the kit's mapped
rem folder together: USERNAME alone can be set by hand.
"%KIT%\bin\kit_report.exe" sandbox "%KIT%"
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" goto in_sandbox
if not "%CODE%"=="1" if not "%CODE%"=="3" goto kit_report_failed
if defined DISPOSABLE goto check_code_page
echo run-tests: refused, nothing was changed.
echo   The tests make folders, registry values and links on this machine and
echo   change its file associations: run them only on a machine that may be
echo   thrown away. In Windows Sandbox (windows-tests.wsb) this runner starts
echo   without asking; in a virtual machine or on a CI runner that is thrown
echo   away afterwards, run "run-tests.cmd /disposable".
set CODE=2
goto finish
:in_sandbox
set SANDBOX=1
echo   this is Windows Sandbox
rem Double-clicked in the Sandbox (some builds start no logon command).
if not defined RESULTS_GIVEN set "RESULTS=C:\winapps-results"

:check_code_page
"%KIT%\bin\kit_report.exe" acp
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" goto check_inside
if not "%CODE%"=="1" goto kit_report_failed
echo run-tests: the code page for non-Unicode programs is not 936 (its number is above); nothing was changed.
echo   The programs are made for simplified-Chinese Windows. Set it, then restart:
echo   Settings, Time and language, Language and region, Administrative language
echo   settings, "Change system locale...", Chinese (Simplified, China), with
echo   "Beta: Use Unicode UTF-8 for worldwide language support" NOT ticked (ticked,
echo   the code page is 65001 whatever the locale); or, as an administrator in
echo   PowerShell: Set-WinSystemLocale zh-CN. Windows Sandbox takes the host's
echo   system locale: set it on the host, and restart the host.
set CODE=2
goto finish

:check_inside
rem Extracted into the work folder, the kit would delete itself with it.
"%KIT%\bin\kit_report.exe" inside "%KIT%" "%WORK%"
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" goto check_results
if not "%CODE%"=="1" goto kit_report_failed
echo run-tests: the kit lies in %WORK%, the tests' work folder, which the set-up
echo   empties first: the run would delete the kit itself. Nothing was changed.
echo   Extract the kit anywhere else (C:\winapps-windows-tests, say) and run it from there.
set CODE=2
goto finish

:check_results
if "%RESULTS:~-1%"=="\" set "RESULTS=%RESULTS:~0,-1%"
"%KIT%\bin\kit_report.exe" inside "%RESULTS%" "%WORK%"
set CODE=%ERRORLEVEL%
if "%CODE%"=="1" goto results_inside_work
if not "%CODE%"=="0" goto kit_report_failed
rem Made when missing, checked to be writable, and only the kit's own files
rem of an earlier run deleted, by name: the folder may be the user's.
"%KIT%\bin\kit_report.exe" results "%RESULTS%" "%KIT%\tests.txt"
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" goto setup
if not "%CODE%"=="2" goto kit_report_failed
goto finish
:results_inside_work
echo run-tests: the results folder may not lie in %WORK%, which the tests empty; nothing was changed.
set CODE=2
goto finish

:setup
rem ---- Set-up: what the Wine prefix's set-up does for the suite -------------
rem Its lines go to the results too, where the summary takes them (as a
rem subroutine: Wine's cmd misreads a redirected block that holds a "for").
call :setup_lines >"%RESULTS%\setup.txt" 2>&1
type "%RESULTS%\setup.txt"
echo.
if not exist "%WORK%\bin\kit_report.exe" (
  echo run-tests: could not copy the kit's programs into %WORK%\bin
  set CODE=1
  goto finish
)
set "WINAPPS_KIT=%KIT%"
if defined BENCH goto bench

rem ---- The tests --------------------------------------------------------------
"%WORK%\bin\kit_report.exe" suite %PROGRAM_MINUTES% "%KIT%" "%RESULTS%" "/filter:%FILTER%" %ONLY%
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" goto finish
if "%CODE%"=="1" goto finish
goto kit_report_failed

rem ---- The benchmark ----------------------------------------------------------
:bench
echo sizes (bytes)
for %%F in ("%WORK%\bin\launcher.exe" "%WORK%\bin\uninstaller.exe") do echo   %%~nxF %%~zF
echo.
rem Without arguments, bench_driver's own defaults, as ./run bench has them.
"%WORK%\bin\bench_driver.exe" %BENCH_ARGS%
set CODE=%ERRORLEVEL%
goto finish

rem ---- The end: every way out passes here ------------------------------------
:kit_report_failed
echo run-tests: kit_report could not run (code %CODE%); it stopped here.
echo   Before the set-up nothing was changed. Common causes: Smart App Control or an
echo   application control policy blocking the kit's unsigned programs (code 4551),
echo   an antivirus that took a program for a virus or deleted it (225, 226; add the
echo   kit's folder and C:\winapps-tests to its exclusions), a kit extracted only in
echo   part, or a crash (a negative code). See "On a Windows machine that is not a
echo   Sandbox" in windows-testing.md.
set CODE=2
rem Its own verdict on the console cannot be had: the window waits anyway.
if not defined NOPAUSE set WAIT=1
:finish
if not defined WAIT exit /b %CODE%
echo.
echo run-tests: ended with exit code %CODE%. Press a key to close this window.
pause >nul
exit /b %CODE%

rem ---- The set-up's changes, each said ---------------------------------------
:setup_lines
echo set-up (changes to this machine):
if exist "%WORK%\" rd /s /q "%WORK%" >nul 2>&1
if exist "%WORK%\" echo   could not empty %WORK% completely: some tests may fail
rem A kit from the web carries the zone to every file, and a copy keeps it:
rem the copies lose it, or the shell would stop at a security warning.
"%KIT%\bin\kit_report.exe" copy "%KIT%\bin" "%WORK%\bin"
rem The script host's handler records what it is asked to open, and hands it
rem on to the script host; the default browser is a recorder of the addresses
rem it is asked to open. Written for the current user, whose classes override
rem the machine's on Windows, and then through HKCR, which on Windows lands
rem in those same keys and under Wine (which reads only the machine's
rem classes) in the machine's. Each value is written here, not through a
rem call, which would expand it again, and Wine's cmd splits a call's quoted
rem arguments differently.
for %%R in (HKCU\Software\Classes HKCR) do (
  reg add "%%R\.vbs" /ve /d "VBSFile" /f >nul 2>&1
  call :said "%%R\.vbs" "VBSFile"
  reg add "%%R\VBSFile\Shell\Open\Command" /ve /d "\"%WORK%\bin\record_open.exe\" \"%%1\"" /f >nul 2>&1
  call :said "%%R\VBSFile\Shell\Open\Command" "%WORK%\bin\record_open.exe %%%%1"
  reg add "%%R\VBScript\CLSID" /ve /d "{B54F3741-5B07-11CF-A4B0-00AA004A55E8}" /f >nul 2>&1
  call :said "%%R\VBScript\CLSID" "{B54F3741-5B07-11CF-A4B0-00AA004A55E8}"
  for %%S in (http https) do (
    reg add "%%R\%%S\shell\open\command" /ve /d "\"%WORK%\bin\record_browser.exe\" \"%%1\"" /f >nul 2>&1
    call :said "%%R\%%S\shell\open\command" "%WORK%\bin\record_browser.exe %%%%1"
  )
)
rem Windows 10 and 11 open http addresses with the user's choice of browser,
rem not with the handler above: say which one the system would start.
"%WORK%\bin\record_browser.exe" /which
rem In the Sandbox the browser is Edge, never started there before: its
rem first-run pages would hold back the request for the start page.
if not defined SANDBOX goto script_host
reg add "HKLM\SOFTWARE\Policies\Microsoft\Edge" /v HideFirstRunExperience /t REG_DWORD /d 1 /f >nul 2>&1
call :said "HKLM\SOFTWARE\Policies\Microsoft\Edge [HideFirstRunExperience]" "1, Edge skips its first-run pages"
:script_host
rem Current Windows 11 builds can remove the script host: the cases that
rem need it then skip with that reason.
if exist "%SystemRoot%\System32\wscript.exe" echo   the script host is there: %SystemRoot%\System32\wscript.exe
if not exist "%SystemRoot%\System32\wscript.exe" echo   the script host wscript.exe is not there, this Windows has it removed: the cases that need it skip
rem No policy value for the script host, for the machine (both registry views)
rem or the user: the cases that turn it off put it back the same way.
call :remove_value "HKLM\Software\Microsoft\Windows Script Host\Settings" Enabled /reg:32
call :remove_value "HKLM\Software\Microsoft\Windows Script Host\Settings" Enabled /reg:64
call :remove_value "HKCU\Software\Microsoft\Windows Script Host\Settings" Enabled
echo   WINAPPS_KIT="%KIT%" for the test programs: they run from the kit
goto :eof

rem ---- Registry helpers: each says what it changed ---------------------------
rem said KEY VALUE: after a reg add, says what it set (its default value).
:said
if errorlevel 1 (echo   could not set %~1: some tests may fail) else (echo   set %~1 = %~2)
goto :eof
rem remove_value KEY NAME [VIEW]: only where the value is there.
:remove_value
reg query "%~1" /v "%~2" %3 >nul 2>&1
if errorlevel 1 goto :eof
reg delete "%~1" /v "%~2" /f %3 >nul 2>&1
if errorlevel 1 (echo   could not remove %~1 [%~2] %3: run as an administrator) else (echo   removed %~1 [%~2] %3)
goto :eof
