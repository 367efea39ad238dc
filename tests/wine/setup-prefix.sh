#!/usr/bin/env bash
# Makes (or checks) the project's test prefix; run inside the Wine 10 root
# with WINAPPS_WINE=10, that Wine's own. A new Wine prefix maps drive Z: to
# the host's / and links the user folders to the host's $HOME; a removal test
# that went wrong there would delete the host's files. Both are cut
# (cut-prefix.sh), and checked again on every run; then the tests' own
# settings are written.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

"$(dirname "$0")/cut-prefix.sh"

# The browser that winebrowser starts (a recorder unless WINAPPS_BROWSER names
# another command), and a recording handler for .vbs files, so the tests see
# what the shell was asked to open; where the script host runs scripts through
# (Wine 10, not Wine 8), the handler then hands the script on to it.
# The ".vbs" association and the VBScript engine's class are written again
# too, and the script host's policy value taken away: the script host cases
# take each away (or turn the host off) for a moment and put it back, and a
# run stopped half way must not leave the prefix without them. The user's
# Saved Games goes back to its default place, which one case moves away,
# and the known folder manager's registration is written again, which one
# case takes away. Wine places its windows itself: Wine 8's X11 driver
# otherwise waits up to 2 s, each time a box goes away, for a window manager
# to confirm it, and the tests' X display runs none (a desktop's answers at
# once; Wine 10 does not wait).
tools="$winapps_root/tests/wine"
cat > "$WINEPREFIX/drive_c/winapps.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]
"Browsers"="${WINAPPS_BROWSER:-$tools/record-browser}"

[HKEY_CLASSES_ROOT\\VBSFile\\Shell\\Open\\Command]
@="\"C:\\\\winapps-tests\\\\bin\\\\record_open.exe\" \"%1\""

[HKEY_CLASSES_ROOT\\.vbs]
@="VBSFile"

[HKEY_CLASSES_ROOT\\VBScript\\CLSID]
@="{B54F3741-5B07-11CF-A4B0-00AA004A55E8}"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows Script Host\\Settings]
"Enabled"=-

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows Script Host\\Settings]
"Enabled"=-

[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{4DF0C730-DF9D-4AE3-9153-AA6B82E9795A}\\InprocServer32]
@="C:\\\\windows\\\\system32\\\\shell32.dll"
"ThreadingModel"="Both"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders]
"{4C5C32FF-BB9D-43B0-B5B4-2D72E54EAAA4}"=hex(2):25,55,53,45,52,50,52,4f,46,49,4c,45,25,5c,53,61,76,65,64,20,47,61,6d,65,73,00
REG
wine regedit /S 'C:\winapps.reg' >/dev/null 2>&1
wineserver -w
# Checked again after Wine has run in it.
"$(dirname "$0")/cut-prefix.sh"

touch "$WINEPREFIX/.winapps-ready"
