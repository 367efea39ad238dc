@echo off
rem Stops the sample web application's server and waits until it has ended;
rem the window that start.bat opened closes with it. The uninstaller can
rem remove the installation only while the server is not running.
"%~dp0sample_server.exe" /stop
rem Keep the window open when the server did not stop, so its reason shows.
if errorlevel 1 pause
