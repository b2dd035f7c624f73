# Shared by the install tests: a temporary folder removed at exit, failing with a message, and a check
# that an installed binary plays a level and takes a picture from a folder of its own.
set -euo pipefail
unset BL_ASSET_DIR
tmp="$(mktemp -d "${TMPDIR:-/tmp}/bottleline-install.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# runs_from_elsewhere BINARY: sim plays level 1 to the end and shot writes a PNG, run from an unrelated
# working folder with no BL_ASSET_DIR.
runs_from_elsewhere() {
  local binary="$1" work
  work="$(mktemp -d "$tmp/work.XXXXXX")"
  (
    cd "$work"
    "$binary" sim --level 1 --bot perfect --dt 0.05 --data-dir "$work/data" > sim.jsonl 2> sim.err ||
      fail "$binary sim exited $?: $(cat sim.err)"
    tail -n 1 sim.jsonl | grep -q '"outcome":"finished"' || fail "$binary sim did not finish level 1: $(tail -n 1 sim.jsonl)"
    # Mesa's software GL keeps a little memory to the end that a sanitizer build would report, as the
    # render tests note; the picture is what is checked here.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      "$binary" shot --out menu.png --at 2 --screen 640x360 --data-dir "$work/data" 2> shot.err ||
      fail "$binary shot exited $?: $(cat shot.err)"
    [ "$(head -c 8 menu.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$binary shot wrote no PNG"
    ! grep -qi "font" shot.err || fail "$binary shot had trouble with its fonts: $(cat shot.err)"
  )
}
