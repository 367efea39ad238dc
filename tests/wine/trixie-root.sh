#!/usr/bin/env bash
# The second Wine the suite runs under: Debian trixie's Wine 10, in a root of
# its own outside the clone (a fresh clone need not build it again), shared by
# every clone on the machine.
#   trixie-root.sh build        make the root, unless it is there and works
#   trixie-root.sh run CMD...   run CMD with WINAPPS_WINE=10, in a mount
#                               namespace of its own where the root sees
#                               /proc, /sys, /dev, the X socket and this clone
#                               (at the same path), with the Wine 10 prefix
#                               set up and its wineserver kept running
# Building holds the lock exclusively and using it holds it shared, so a root
# in use is never rebuilt; the binds of a run live in its own namespace, so
# runs of several clones at once never see (or unmount) each other's.
# WINAPPS_TRIXIE_ROOT moves the root (/var/cache/winapps/trixie by default);
# WINAPPS_DEBIAN_MIRROR overrides the mirror taken from /etc/apt.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
self="$here/$(basename "${BASH_SOURCE[0]}")"
# shellcheck source=tests/wine/wine-env.sh
source "$here/wine-env.sh"
root=$winapps_trixie_root
lock="$root.lock"
stamp="$root/$winapps_trixie_stamp"
# What the root holds; a root made from another list is made again.
suite=trixie
packages=(wine wine32:i386 locales fonts-wqy-microhei)
recipe="$suite ${packages[*]}"

log() { printf '[trixie-root] %s\n' "$*" >&2; }

# The Debian mirror this machine's apt uses: the URIs of the bookworm stanza.
debian_mirror() {
  if [ -n "${WINAPPS_DEBIAN_MIRROR:-}" ]; then echo "$WINAPPS_DEBIAN_MIRROR"; return; fi
  local found=""
  shopt -s nullglob
  local sources=(/etc/apt/sources.list.d/*.sources)
  shopt -u nullglob
  if [ ${#sources[@]} -gt 0 ]; then
    found=$(awk '
      function flush() { if (!done && bookworm && uri != "") { print uri; done = 1 } bookworm = 0; uri = "" }
      FNR == 1 { flush() }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == "bookworm") bookworm = 1 }
      END { flush() }' "${sources[@]}")
  fi
  if [ -z "$found" ] && [ -f /etc/apt/sources.list ]; then
    found=$(awk '
      /^[[:space:]]*#/ { next }
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == "bookworm") { print $i; exit }
      }' /etc/apt/sources.list)
  fi
  [ -n "$found" ] || { log "no bookworm source in /etc/apt: set WINAPPS_DEBIAN_MIRROR"; return 1; }
  echo "${found%/}"
}

# Everything mounted at or below the root, deepest last.
mounts_below_root() {
  findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root "/") == 1 || $0 == root' | sort -u
}

# Binds a run or a build left in this namespace (one that was killed, or an
# older script's): they go before anything else touches the root.
unmount_leftovers() {
  local target
  while read -r target; do
    [ -n "$target" ] || continue
    mountpoint -q "$target" 2>/dev/null || continue
    log "unmounting the leftover $target"
    umount -R "$target" 2>/dev/null || umount -R -l "$target"
  done < <(mounts_below_root)
}

# Binds `source` (a path of the host) at the same path inside the root.
bind_into_root() {
  local source=$1 target="$root$1"
  [ -e "$source" ] || return 0
  mkdir -p "$target"
  mountpoint -q "$target" && return 0
  mount --rbind "$source" "$target"
  mount --make-rslave "$target"
}

bind_sources() {
  printf '%s\n' /proc /sys /dev /dev/pts
  [ -d /tmp/.X11-unix ] && printf '%s\n' /tmp/.X11-unix
  [ $# -gt 0 ] && printf '%s\n' "$@"
  return 0
}

bind_all() {
  local source
  while read -r source; do bind_into_root "$source"; done < <(bind_sources "$@")
}

unbind_all() {
  local source target
  while read -r source; do
    target="$root$source"
    mountpoint -q "$target" 2>/dev/null || continue
    umount -R "$target" 2>/dev/null || umount -R -l "$target"
  done < <(bind_sources "$@" | tac)
}

# Wine needs /proc even to tell its version, so this runs in a namespace of
# its own too.
root_works() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] &&
    unshare --mount --propagation slave "$self" __version 2>/dev/null | grep -q '^wine-10\.'
}

wine_version() {
  trap unbind_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  bind_all
  chroot "$root" wine --version
}

# Runs inside a namespace of its own, so a build that is killed leaves no
# mount behind.
make_root() {
  local mirror
  mirror=$(debian_mirror)
  trap unbind_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  log "debootstrap $suite from $mirror into $root"
  LC_ALL=C debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 ||
    { log "debootstrap failed; see $root.log"; return 1; }
  bind_all
  local in=(chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C)
  "${in[@]}" dpkg --add-architecture i386
  "${in[@]}" apt-get update -q >>"$root.log" 2>&1
  log "installing ${packages[*]}"
  "${in[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}" >>"$root.log" 2>&1 ||
    { log "apt-get install failed; see $root.log"; return 1; }
  "${in[@]}" apt-get clean
  # Wine's ANSI code page follows the locale; without it, it is 1252.
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' "$root/etc/locale.gen"
  grep -q '^zh_CN.UTF-8 UTF-8' "$root/etc/locale.gen" || echo 'zh_CN.UTF-8 UTF-8' >>"$root/etc/locale.gen"
  "${in[@]}" locale-gen >>"$root.log" 2>&1
  "${in[@]}" wine --version
  unbind_all
  printf '%s\n' "$recipe" >"$stamp"
}

# Leaves fd 9 holding the lock shared, on a root that works.
acquire_root() {
  mkdir -p "$(dirname "$root")"
  exec 9>"$lock"
  flock -s 9
  unmount_leftovers
  root_works && return 0
  flock -x 9
  unmount_leftovers
  if ! root_works; then
    local started=$SECONDS
    if [ -e "$root" ]; then
      log "the root is missing its stamp or does not run Wine 10: making it again"
      rm -rf --one-file-system "$root"
    fi
    if ! unshare --mount --propagation slave "$self" __make; then
      unmount_leftovers
      rm -rf --one-file-system "$root"
      return 1
    fi
    root_works || { log "the new root does not run Wine 10"; return 1; }
    log "made the root in $((SECONDS - started)) s"
  fi
  flock -s 9
}

# Runs `$@` inside the root with the environment of wine-env.sh.
in_root() {
  chroot "$root" /bin/bash -c 'source "$1"; shift; "$@"' in_root "$here/wine-env.sh" "$@"
}

# In the run's own namespace: binds, the prefix, a persistent wineserver,
# then the command.
enter() {
  stop() {
    in_root wineserver -k 2>/dev/null || true
    in_root wineserver -w 2>/dev/null || true
    unbind_all "$winapps_root"
  }
  trap stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  bind_all "$winapps_root"
  in_root "$here/setup-prefix.sh"
  in_root wineserver -p 30
  # As for Wine 8: the prefix's services started here hold /dev/null, not
  # CTest's pipe.
  in_root wine cmd /c exit </dev/null >/dev/null 2>&1
  run_ending_with_signals "$@"
}

# Runs `$@` in the background, so that a signal to this shell is handled at
# once rather than when the command ends, and ends the command with it.
run_ending_with_signals() {
  local rc=0
  "$@" &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null; exit 130' INT
  trap 'kill -TERM "$child" 2>/dev/null; exit 143' TERM
  wait "$child" || rc=$?
  return "$rc"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  build) acquire_root ;;
  __make) make_root ;;
  __version) wine_version ;;
  run)
    [ $# -gt 0 ] || { echo "usage: trixie-root.sh run CMD..." >&2; exit 2; }
    acquire_root
    export WINAPPS_WINE=10 WINAPPS_TRIXIE_ROOT="$root"
    # This shell holds the lock until the run ends; the wineserver and the
    # programs do not inherit it.
    run_ending_with_signals unshare --mount --propagation slave "$self" __enter "$@" 9>&-
    ;;
  __enter) enter "$@" ;;
  *) echo "usage: trixie-root.sh build | run CMD..." >&2; exit 2 ;;
esac
