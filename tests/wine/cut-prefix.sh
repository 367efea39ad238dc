#!/usr/bin/env bash
# Cuts every way out of the Wine prefix $WINEPREFIX to the host: a new prefix
# maps drive Z: to the host's / and links the user folders to the host's
# $HOME, and a removal test that went wrong there would delete the host's
# files. Only the cutting: the tests' settings are setup-prefix.sh's (and,
# for the Windows test kit, run-tests.cmd's own). Exits non-zero if anything
# still leads out.
set -euo pipefail

# No drive letter may reach the host's file system.
for link in "$WINEPREFIX"/dosdevices/?:*; do
  [ -L "$link" ] || continue
  case "$(basename "$link")" in
    c:) ;;
    *) rm -f "$link" ;;
  esac
done
# User folders become plain folders inside the prefix, at any depth (Wine also
# links AppData\Roaming\Microsoft\Windows\Templates to $HOME), and so does
# any link below drive C that leads out of it. Wine's shell makes such a link
# again whenever it creates a missing user folder itself (asked to create
# Documents, it links it to $HOME), so tests never ask it to.
drive_c=$(realpath "$WINEPREFIX/drive_c")
find "$drive_c" -type l | while read -r link; do
  case "$link" in
    "$drive_c"/users/*) ;;
    *) case "$(realpath -m "$link")" in "$drive_c"/*) continue ;; esac ;;
  esac
  rm -f "$link"
  mkdir -p "$link"
done

# Refuse to go on if anything still leads out of the prefix.
if find "$WINEPREFIX/dosdevices" -maxdepth 1 -name '?:*' ! -name 'c:' | grep -q .; then
  echo "cut-prefix: a drive other than C: is still mapped" >&2; exit 1
fi
if find "$drive_c/users" -type l | grep -q .; then
  echo "cut-prefix: a user folder still links out of the prefix" >&2; exit 1
fi
