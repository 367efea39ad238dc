#!/usr/bin/env bash
# The demo: the whole life of the sample installation, in a Wine prefix of its
# own, gone through as a user would. The sample installer (samples/installer)
# installs into "C:\Program Files\示例 应用"; the installed launcher runs
# start.bat (the sample server comes up in its console window) and three
# seconds later opens the start page through the shell, whose "browser" here
# is samples/demo-browser: it fetches the page and renders it with headless
# Chromium. Then the server is stopped with stop.bat, as docs/packaging.md
# tells users, and the installed uninstaller asks, removes and reports; each
# of its boxes is photographed before it is answered. The pictures, with
# demo.png putting them together as the README shows them, and the logs are
# in build/demo/. Called by ./run demo once the programs are built and a
# display is up.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

out="$root/build/demo"
export WINAPPS_PREFIX="$out/wineprefix"
export WINAPPS_BROWSER="$root/samples/demo-browser"
timeout_s=${DEMO_TIMEOUT:-30}
page_url='http://127.0.0.1:8088/win11.html'
setup_exe=build/mingw-i686/tests/e2e/sample-app-setup.exe
driver=build/mingw-i686/tests/helpers/message_box_driver.exe
app_win='C:\Program Files\示例 应用'
launcher_win="$app_win\\示例应用.exe"

say() { printf '[demo] %s\n' "$*"; }
fail() { printf '[demo] %s\n' "$*" >&2; exit 1; }
now_ms() { date +%s%3N; }
rel() { printf '%s' "${1#"$root"/}"; }
ms() { [ -n "$1" ] && printf '%+6d ms' "$1" || printf '     (not seen)'; }
answers() { curl -s --noproxy '*' --max-time 1 -o /dev/null -I "$page_url"; }
# The id of the first window whose name is exactly $1.
window_id() { xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\"" 'index($0, name) { print $1; exit }' || true; }

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the demo through ./run demo, which starts Xvfb"
for file in "$setup_exe" "$driver"; do
  [ -f "$file" ] || fail "$file is missing: run ./run build (the installer needs makensis, Debian's nsis)"
done
# Another server on the port would answer in ours' place.
answers && fail "something already answers on 127.0.0.1:8088; stop it first"

mkdir -p "$out"
rm -f "$out"/browser.log "$out"/page.* "$out"/*.png "$out"/chromium.log "$out"/curl.log "$out"/wine.log "$out"/boxes.log
say "preparing the demo prefix $WINAPPS_PREFIX"
tests/wine/setup-prefix.sh
# shellcheck source=../tests/wine/wine-env.sh
source tests/wine/wine-env.sh
# Whatever happens, the server and its console go with the prefix's processes.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# No window manager runs on the demo's display: with its windows unmanaged,
# Wine draws their frames and title bars itself, so the pictures show each
# window's title (the boxes' title is part of their text).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
# The console's font (Debian's fonts-liberation) has no Chinese glyphs: link
# one in, so that the folder name shows in the server's window.
wine reg add 'HKCU\Console' /v FaceName /t REG_SZ /d 'Liberation Mono' /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'Liberation Mono' \
  /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei Mono' /f >/dev/null 2>&1

drive_c="$WINEPREFIX/drive_c"
app_unix="$drive_c/Program Files/示例 应用"
data_unix="$drive_c/ProgramData/示例 应用"
shortcut_unix="$drive_c/users/Public/Desktop/示例应用.lnk"
neighbour_unix="$drive_c/Program Files/邻居 应用"
case "$app_unix" in
  "$out"/wineprefix/drive_c/?*) ;;
  *) fail "unexpected installation folder $app_unix" ;;
esac
# A fresh start: what an earlier demo left, inside drive C only.
rm -rf "$app_unix" "$data_unix" "$shortcut_unix" "$drive_c/demo-tools"
mkdir -p "$drive_c/demo-tools" "$neighbour_unix"
echo stays > "$neighbour_unix/keep.txt"
cp "$setup_exe" "$driver" "$drive_c/demo-tools/"

# ---- the installer ----
started=$(now_ms)
wine 'C:\demo-tools\sample-app-setup.exe' /S >"$out/wine.log" 2>&1 || fail "the installer failed"
install_ms=$(( $(now_ms) - started ))
[ -f "$app_unix/Uninstall.dat" ] || fail "the installer wrote no Uninstall.dat"
say "installed in $app_win ($install_ms ms, silently); Uninstall.dat:"
iconv -f CP936 -t UTF-8 "$app_unix/Uninstall.dat" | tr -d '\r' | sed 's/^/[demo]     /'

# ---- the launcher, as the desktop shortcut starts it ----
started=$(now_ms)
wine "$launcher_win" >>"$out/wine.log" 2>&1 &
launcher_pid=$!
# Until the browser hook is done: note when the server first answers and when
# the launcher ends.
server_ms='' launcher_ms=''
deadline=$((started + timeout_s * 1000))
while :; do
  t=$(now_ms)
  [ -z "$server_ms" ] && answers && server_ms=$(( $(now_ms) - started ))
  [ -z "$launcher_ms" ] && ! kill -0 "$launcher_pid" 2>/dev/null && launcher_ms=$((t - started))
  grep -q ' done$' "$out/browser.log" 2>/dev/null && break
  [ "$t" -lt "$deadline" ] || break
  sleep 0.1
done
wait "$launcher_pid" 2>/dev/null || true
# The server's window, once it has logged the browser's requests.
console=$(window_id 'Sample web app server')
if [ -n "$console" ]; then
  sleep 1  # let the console paint its last lines
  import -window "$console" "$out/console.png"
  import -window root "$out/desktop.png"
fi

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
served=no
if [[ "$http_status" == *" 200 "* || "$http_status" == *" 200" ]] && grep -q '欢迎使用示例应用' "$out/page.html" 2>/dev/null; then
  served=yes
fi

say "---- the application ----"
say "launcher started   $(ms 0)"
say "server answered    $(ms "$server_ms")"
say "browser opened     $(ms "$open_ms")  ${opened_url:-(no address)}"
say "launcher ended     $(ms "$launcher_ms")  (seen by polling)"
say "page               ${http_status:-no response} ${fetch:+($fetch)}"
say "server's window    $( [ -s "$out/console.png" ] && rel "$out/console.png" || echo '(not found)')"
if [ -s "$out/page.png" ]; then
  say "page screenshot    $(rel "$out/page.png")"
else
  say "page screenshot    none (${shot_line##* screenshot }); body in $(rel "$out/page.html")"
fi
[ -n "$open_line" ] || fail "the browser was never asked to open a page (waited ${timeout_s} s)"
[ "$opened_url" = "$page_url" ] || fail "the browser was asked for $opened_url instead of $page_url"
[ "$served" = yes ] || fail "the page was not served"

# ---- stopping the server, as the guide tells users ----
started=$(now_ms)
wine "$app_win\\stop.bat" >>"$out/wine.log" 2>&1 || fail "stop.bat failed"
for _ in $(seq 100); do
  ! answers && [ -z "$(window_id 'Sample web app server')" ] && break
  sleep 0.1
done
answers && fail "the server still answers after stop.bat"
say "stop.bat           the server and its window are gone ($(( $(now_ms) - started )) ms)"

# ---- the uninstaller, started as "Apps and features" starts it ----
wine "$app_win\\uninstaller.exe" >>"$out/wine.log" 2>&1
: > "$out/boxes.log"
seen=''
for shot in uninstall-confirm uninstall-done; do
  box=''
  for _ in $(seq 200); do
    box=$(window_id '温馨提示')
    [ -n "$box" ] && [ "$box" != "$seen" ] && break
    box=''
    sleep 0.1
  done
  [ -n "$box" ] || { say "no further box"; break; }
  seen=$box
  sleep 0.5  # let the box paint
  import -window "$box" "$out/$shot.png"
  # The uninstaller's boxes are its relocated copy's, known by its name.
  wine 'C:\demo-tools\message_box_driver.exe' 'C:\demo-tools\boxes.log' 20000 卸载.exe ok >>"$out/wine.log" 2>&1 || true
  cat "$drive_c/demo-tools/boxes.log" >> "$out/boxes.log" 2>/dev/null || true
done

say "---- the uninstall ----"
while read -r title text style action; do
  [ "$title" = timeout ] && { say "no further box"; continue; }
  t=$(xxd -r -p <<<"$title" | iconv -f CP936 -t UTF-8)
  x=$(xxd -r -p <<<"$text" | iconv -f CP936 -t UTF-8)
  say "box   [$t] $x  (style $style, answered $action)"
done < "$out/boxes.log"
gone() { [ -e "$1" ] && echo "still there" || echo "removed"; }
say "program folder     $(gone "$app_unix")"
say "data folder        $(gone "$data_unix")"
say "desktop shortcut   $(gone "$shortcut_unix")"
say "neighbour folder   $( [ -f "$neighbour_unix/keep.txt" ] && echo "intact" || echo "DAMAGED")"

# The README's picture: the server's window over the page, beside the boxes.
if [ -s "$out/console.png" ] && [ -s "$out/page.png" ] && [ -s "$out/uninstall-confirm.png" ]; then
  convert "$out/console.png" -resize 720x "$out/page.png" -resize 720x -background white -append "$out/left.png"
  boxes=("$out/uninstall-confirm.png")
  [ -s "$out/uninstall-done.png" ] && boxes+=("$out/uninstall-done.png")
  convert "${boxes[@]}" -bordercolor white -border 20 -background white -append "$out/right.png"
  convert "$out/left.png" "$out/right.png" -background white -gravity north +append "$out/demo.png"
  rm -f "$out/left.png" "$out/right.png"
  say "pictures           $(rel "$out")/{console,page,uninstall-confirm,uninstall-done,demo}.png"
fi
say "browser log        $(rel "$out/browser.log")"
[ ! -e "$app_unix" ] && [ ! -e "$data_unix" ] && [ ! -e "$shortcut_unix" ] && [ -f "$neighbour_unix/keep.txt" ] ||
  fail "the uninstall did not remove exactly what the manifest names"
say "the installation was removed"
