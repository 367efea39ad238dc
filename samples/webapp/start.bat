@echo off
rem Starts the sample web application: its server serves the folder "www"
rem beside this script on http://127.0.0.1:8088/ and logs each request in
rem this window. Closing the window, or running stop.bat, stops the server.
title Sample web app server
cd /d "%~dp0"
"%~dp0sample_server.exe"
rem Keep the window open when the server could not start, so its reason shows.
if errorlevel 1 pause
