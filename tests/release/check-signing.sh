#!/usr/bin/env bash
# Signing, end to end with a throwaway CA of its own: release/sign.sh signs
# copies of both programs with a password-protected key (the password read
# from a file), the signed programs verify against that CA, a copy with one
# byte changed does not, and the signed programs still run under Wine: the
# uninstaller's copy shows its box for a missing manifest, and the launcher
# runs its start script.
#   tests/release/check-signing.sh LAUNCHER UNINSTALLER MESSAGE_BOX_DRIVER
# Needs a display and the test prefix (./run test starts both).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: $0 LAUNCHER UNINSTALLER MESSAGE_BOX_DRIVER" >&2; exit 2; }
launcher=$(realpath "$1") uninstaller=$(realpath "$2") driver=$(realpath "$3")
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (./run test installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; status=1; fi
}

# The CA, and a code-signing certificate whose key is encrypted.
cd "$work"
printf 'throwaway password\n' > pass.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Throwaway test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -keyout signer.key -passout file:pass.txt -out signer.csr \
  -subj "/CN=Throwaway test signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem 2>/dev/null
cat signer.pem ca.pem > chain.pem
grep -q ENCRYPTED signer.key || { echo "the test key is not encrypted"; exit 1; }

cp "$launcher" launcher.exe
cp "$uninstaller" uninstaller.exe
verifies() { osslsigncode verify -CAfile ca.pem -in "$1" >"$1.verify.log" 2>&1; }
check "the unsigned program does not verify" bash -c '! osslsigncode verify -CAfile ca.pem -in launcher.exe >/dev/null 2>&1'
SIGN_CERT=chain.pem SIGN_KEY=signer.key SIGN_PASS_FILE=pass.txt SIGN_CA=ca.pem \
  "$root/release/sign.sh" launcher.exe uninstaller.exe </dev/null >sign.log 2>&1 ||
  { cat sign.log; echo "FAIL  signing"; exit 1; }
for exe in launcher.exe uninstaller.exe; do
  check "$exe verifies against the CA" verifies "$exe"
  # One byte of the code changed: the signed hash no longer matches.
  cp "$exe" "changed-$exe"
  byte=$(od -An -tu1 -j 1024 -N 1 "$exe" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="changed-$exe" bs=1 seek=1024 conv=notrunc status=none
  check "$exe with one byte changed does not verify" bash -c "! osslsigncode verify -CAfile ca.pem -in changed-$exe >/dev/null 2>&1"
done

# The signed programs under Wine.
source "$root/tests/wine/wine-env.sh"
base="$WINEPREFIX/drive_c/winapps-tests/signed"
rm -rf "$base"
mkdir -p "$base/app" "$base/temp" "$base/launch"
cp uninstaller.exe "$driver" "$base/app/"
win='C:\winapps-tests\signed'
# The uninstaller in a folder without a manifest: its copy in the temporary
# folder (here one of this test's) reads the folder and says so; the driver
# answers that copy's boxes, by its image's name.
winapps_wine wine "$win\\app\\$(basename "$driver")" "$win\\boxes.log" 120000 卸载.exe ok >/dev/null 2>&1 &
driver_pid=$!
# Generous bounds: they only end a run that hangs.
for _ in $(seq 1200); do [ -f "$base/boxes.log" ] && break; sleep 0.1; done
winapps_wine wine cmd /c "set TEMP=$win\\temp&& set TMP=$win\\temp&& $win\\app\\uninstaller.exe" >/dev/null 2>&1 || true
wait "$driver_pid" || true
hex() { printf '%s' "$1" | iconv -f UTF-8 -t CP936 | xxd -p | tr -d '\n'; }
expected="$(hex '错误') $(hex '卸载配置文件不存在，无法卸载！')"
check "the signed uninstaller's copy shows the missing-manifest box" \
  grep -q "^$expected 0x" "$base/boxes.log"
# Where the script host runs the self-removal through, the copy is gone by now.
if [ -e "$base/temp/卸载.exe" ]; then
  check "the copy it ran is the signed one" cmp -s uninstaller.exe "$base/temp/卸载.exe"
fi

cp launcher.exe "$base/launch/"
printf '@echo off\r\necho ran> "%%~dp0ran.txt"\r\n' > "$base/launch/start.bat"
winapps_wine wine "$win\\launch\\launcher.exe" >/dev/null 2>&1 || true
for _ in $(seq 1200); do [ -f "$base/launch/ran.txt" ] && break; sleep 0.1; done
check "the signed launcher runs its start script" test -f "$base/launch/ran.txt"

rm -rf "$base"
exit "$status"
