#!/usr/bin/env bash
# The demo: a sample installation in a folder whose path holds spaces and
# Chinese characters, in a Wine prefix of its own, started through the launcher
# as a user would. The launcher runs start.bat (the sample server comes up in
# its console window) and three seconds later opens the start page through the
# shell; the prefix's "browser" is samples/demo-browser, which fetches it.
# Called by ./run demo once the programs are built and a display is up.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

out="$root/build/demo"
export WINAPPS_PREFIX="$out/wineprefix"
export WINAPPS_BROWSER="$root/samples/demo-browser"
timeout_s=${DEMO_TIMEOUT:-30}
page_url='http://127.0.0.1:8088/win11.html'
server_exe=build/mingw-i686/samples/webapp/sample_server.exe
app_win='C:\Program Files\示例 应用'

say() { printf '[demo] %s\n' "$*"; }
fail() { printf '[demo] %s\n' "$*" >&2; exit 1; }
now_ms() { date +%s%3N; }

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the demo through ./run demo, which starts Xvfb"
[ -f dist/launcher.exe ] || fail "dist/launcher.exe is missing: run ./run build"
[ -f "$server_exe" ] || fail "$server_exe is missing: run ./run build"
# Another server on the port would answer in ours' place.
if curl -s --noproxy '*' --max-time 2 -o /dev/null "$page_url"; then
  fail "something already answers on 127.0.0.1:8088; stop it first"
fi

mkdir -p "$out"
rm -f "$out"/browser.log "$out"/page.* "$out"/desktop.png "$out"/chromium.log "$out"/curl.log "$out"/wine.log
say "preparing the demo prefix $WINAPPS_PREFIX"
tests/wine/setup-prefix.sh
# shellcheck source=../tests/wine/wine-env.sh
source tests/wine/wine-env.sh
# Whatever happens, the server and its console go with the prefix's processes.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The console's font has no Chinese glyphs: link one in, so that the folder
# name shows in the server's window.
wine reg add 'HKCU\Console' /v FaceName /t REG_SZ /d 'Liberation Mono' /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'Liberation Mono' \
  /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei Mono' /f >/dev/null 2>&1

# The sample installation, inside drive C only.
app_unix="$WINEPREFIX/drive_c/Program Files/示例 应用"
case "$app_unix" in
  "$out"/wineprefix/drive_c/?*) ;;
  *) fail "unexpected installation folder $app_unix" ;;
esac
rm -rf "$app_unix"
mkdir -p "$app_unix"
cp dist/launcher.exe samples/webapp/start.bat "$server_exe" "$app_unix/"
cp -r samples/webapp/www "$app_unix/www"
say "installed launcher.exe, start.bat, sample_server.exe and www\\ in $app_win"

started=$(now_ms)
wine "$app_win\\launcher.exe" >"$out/wine.log" 2>&1 &
launcher_pid=$!

# Until the browser hook is done: note when the server first answers and when
# the launcher ends, and photograph the desktop once the script's console
# window shows the server's banner.
server_ms='' launcher_ms='' desktop_ms='' console_seen=no
deadline=$((started + timeout_s * 1000))
while :; do
  t=$(now_ms)
  if [ -z "$server_ms" ] && curl -s --noproxy '*' --max-time 1 -o /dev/null -I "$page_url"; then
    server_ms=$(( $(now_ms) - started ))
  fi
  if [ -z "$launcher_ms" ] && ! kill -0 "$launcher_pid" 2>/dev/null; then
    launcher_ms=$((t - started))
  fi
  if [ -z "$desktop_ms" ]; then
    xwininfo -root -tree 2>/dev/null | grep -q 'Sample web app server' && console_seen=yes
    if { [ "$console_seen" = yes ] && [ -n "$server_ms" ]; } || [ $((t - started)) -ge 6000 ]; then
      sleep 0.5  # let the console paint its text
      import -window root "$out/desktop.png"
      desktop_ms=$(( $(now_ms) - started ))
    fi
  fi
  grep -q ' done$' "$out/browser.log" 2>/dev/null && [ -n "$desktop_ms" ] && break
  [ "$t" -lt "$deadline" ] || break
  sleep 0.1
done

# What the browser hook saw.
open_line=$(grep -m1 ' open ' "$out/browser.log" 2>/dev/null || true)
status_line=$(grep -m1 ' status ' "$out/browser.log" 2>/dev/null || true)
shot_line=$(grep -m1 ' screenshot ' "$out/browser.log" 2>/dev/null || true)
opened_url=${open_line##* open }
open_ms=''
if [ -n "$open_line" ]; then
  open_ms=$(sed -E 's/.* ms=([0-9]+) .*/\1/' <<<"$open_line")
  open_ms=$((open_ms - started))
fi
http_status=$(sed -nE 's/.* status (HTTP\/[0-9.]+ [0-9]{3}[^=]*) curl=.*/\1/p' <<<"$status_line" | sed 's/ *$//')
fetch=$(sed -nE 's/.* (bytes=[0-9]+ seconds=[0-9.]+).*/\1/p' <<<"$status_line")

# Stop the server (and the console window it runs in), and a launcher that
# never ended.
wineserver -k >/dev/null 2>&1 || true
wait "$launcher_pid" 2>/dev/null || true

served=no
if [[ "$http_status" == *" 200 "* || "$http_status" == *" 200" ]] && grep -q '欢迎使用示例应用' "$out/page.html" 2>/dev/null; then
  served=yes
fi

rel() { printf '%s' "${1#"$root"/}"; }
ms() { [ -n "$1" ] && printf '%+6d ms' "$1" || printf '     (not seen)'; }
say "---- summary ----"
say "installation       $app_win"
say "launcher started   $(ms 0)"
say "server answered    $(ms "$server_ms")"
say "browser opened     $(ms "$open_ms")  ${opened_url:-(no address)}"
say "launcher ended     $(ms "$launcher_ms")  (seen by polling)"
say "page               ${http_status:-no response} ${fetch:+($fetch)}"
say "console screenshot $(rel "$out/desktop.png") $( [ "$console_seen" = yes ] && echo '(console window seen)' || echo '(console window not found)')"
if [ -s "$out/page.png" ]; then
  say "page screenshot    $(rel "$out/page.png")"
else
  say "page screenshot    none (${shot_line##* screenshot }); body in $(rel "$out/page.html")"
fi
say "browser log        $(rel "$out/browser.log")"

[ -n "$open_line" ] || fail "the browser was never asked to open a page (waited ${timeout_s} s)"
[ "$opened_url" = "$page_url" ] || fail "the browser was asked for $opened_url instead of $page_url"
[ "$served" = yes ] || fail "the page was not served"
say "the page was served"

# ---- the uninstaller, on the same installation ----
# The manifest names the program folder, a data folder, a single file and the
# program's file; a neighbouring folder must survive.
[ -f dist/uninstaller.exe ] || { say "dist/uninstaller.exe is missing: the uninstall part is skipped"; exit 0; }
driver=build/mingw-i686/tests/helpers/message_box_driver.exe
[ -f "$driver" ] || fail "$driver is missing: run ./run build"
data_win='C:\ProgramData\示例 应用 数据'
data_unix="$WINEPREFIX/drive_c/ProgramData/示例 应用 数据"
single_win='C:\users\Public\示例应用 说明.txt'
single_unix="$WINEPREFIX/drive_c/users/Public/示例应用 说明.txt"
neighbour_unix="$WINEPREFIX/drive_c/Program Files/邻居 应用"
mkdir -p "$data_unix/缓存" "$neighbour_unix" "$WINEPREFIX/drive_c/demo-tools"
echo data > "$data_unix/缓存/a.txt"
echo readme > "$single_unix"
echo stays > "$neighbour_unix/keep.txt"
cp dist/uninstaller.exe "$app_unix/"
cp "$driver" "$WINEPREFIX/drive_c/demo-tools/"
printf '%s\r\n%s\r\n%s\r\n%s\r\n' "$app_win" "$data_win" "$single_win" 'launcher.exe' |
  iconv -f UTF-8 -t CP936 > "$app_unix/Uninstall.dat"
say "wrote Uninstall.dat and uninstaller.exe into $app_win"

boxes="$out/uninstall-boxes.log"
rm -f "$boxes" "$WINEPREFIX/drive_c/demo-tools/boxes.log" "$out/uninstall-confirm.png"
wine "$app_win\\uninstaller.exe" >>"$out/wine.log" 2>&1
# Photograph the confirmation, then answer it and the result as a user would.
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '温馨提示' && break
  sleep 0.1
done
sleep 0.5
import -window root "$out/uninstall-confirm.png"
wine 'C:\demo-tools\message_box_driver.exe' 'C:\demo-tools\boxes.log' 20000 ok ok >>"$out/wine.log" 2>&1 || true
cp "$WINEPREFIX/drive_c/demo-tools/boxes.log" "$boxes" 2>/dev/null || true
wineserver -w >/dev/null 2>&1 || true

say "---- uninstall ----"
while read -r title text style action; do
  [ "$title" = timeout ] && { say "no further box"; continue; }
  t=$(xxd -r -p <<<"$title" | iconv -f CP936 -t UTF-8)
  x=$(xxd -r -p <<<"$text" | iconv -f CP936 -t UTF-8)
  say "box   [$t] $x  (style $style, answered $action)"
done < "$boxes"
gone() { [ -e "$1" ] && echo "still there" || echo "removed"; }
say "program folder     $(gone "$app_unix")"
say "data folder        $(gone "$data_unix")"
say "single file        $(gone "$single_unix")"
say "neighbour folder   $( [ -f "$neighbour_unix/keep.txt" ] && echo "intact" || echo "DAMAGED")"
say "confirmation shot  $(rel "$out/uninstall-confirm.png")"
[ ! -e "$app_unix" ] && [ ! -e "$data_unix" ] && [ ! -e "$single_unix" ] && [ -f "$neighbour_unix/keep.txt" ] ||
  fail "the uninstall did not remove exactly what the manifest names"
say "the installation was removed"
