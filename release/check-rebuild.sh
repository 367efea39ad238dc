#!/usr/bin/env bash
# Checks that a release can be rebuilt byte for byte: clones one commit into
# two temporary folders of different depth, runs ./run dist (unsigned) in
# each, and compares the two release trees file by file.
#
#   release/check-rebuild.sh [COMMIT]      (default: HEAD; uncommitted changes are not in it)
#   release/check-rebuild.sh --compare TREE_A TREE_B
#
# SOURCE_DATE_EPOCH is passed on as it is set here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

compare() {
  local a=$1 b=$2 status=0 file
  diff <(cd "$a" && find . -type f -printf '%P\n' | LC_ALL=C sort) \
       <(cd "$b" && find . -type f -printf '%P\n' | LC_ALL=C sort) ||
    { echo "the two trees hold different files"; return 1; }
  while IFS= read -r file; do
    if cmp -s "$a/$file" "$b/$file"; then
      printf 'same  %s  %s\n' "$(sha256sum < "$a/$file" | cut -c1-16)" "$file"
    else
      printf 'DIFFERENT  %s\n' "$file"; status=1
    fi
  done < <(cd "$a" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  return "$status"
}

if [ "${1:-}" = --compare ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --compare TREE_A TREE_B" >&2; exit 2; }
  compare "$2" "$3"
  exit
fi

commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
one="$work/one/src"
two="$work/two/a deeper folder/src"
for clone in "$one" "$two"; do
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-local --no-checkout "$root" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  echo "building $commit in $clone"
  (cd "$clone" && ./run dist >"$clone.log" 2>&1) || { tail -n 20 "$clone.log"; exit 1; }
done
release=$(cd "$one/dist" && ls -d release-*)
compare "$one/dist/$release" "$two/dist/$release"
echo "$release of $commit: the same bytes from both folders"
