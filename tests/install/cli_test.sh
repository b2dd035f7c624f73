#!/usr/bin/env bash
# The command line's answers to --help, --version and what it does not know.
source "$(dirname "$0")/support.sh"
binary="$1"

# status | what the output must match (stdout for 0, the single stderr line for 2) | arguments
cases=(
  "0|^bottleline [0-9]+\.[0-9]+\.[0-9]+$|--version"
  "0|^  icons +Paint|--help"
  "0|--windowed|-h"
  "0|--level|sim --help"
  "0|--at|shot --help"
  "0|--data-dir|prefs --help"
  "0|^Usage: bottleline levels|levels --help"
  "0|--out|sounds --help"
  "0|--maskable|icons --help"
  "2|^bottleline: unknown command 'frobnicate'|frobnicate"
  "2|^bottleline: unknown option '--frobnicate'|--frobnicate"
  "2|^bottleline sim: unknown option '--frobnicate'|sim --level 1 --frobnicate"
  "2|^bottleline shot: unknown option '-z'|shot --out x.png -z"
  "2|^bottleline levels: unexpected argument 'stray'|levels stray"
  "2|--level.*99|sim --level 99"
  "2|--out is required|icons"
)
for row in "${cases[@]}"; do
  IFS='|' read -r want pattern args <<< "$row"
  status=0
  # shellcheck disable=SC2086
  (cd "$tmp" && "$binary" $args > "$tmp/out" 2> "$tmp/err") || status=$?
  [ "$status" -eq "$want" ] || fail "bottleline $args exited $status, not $want: $(cat "$tmp/err")"
  if [ "$want" -eq 0 ]; then
    grep -Eq -- "$pattern" "$tmp/out" || fail "bottleline $args printed no line matching '$pattern'"
    [ ! -s "$tmp/err" ] || fail "bottleline $args wrote to stderr: $(cat "$tmp/err")"
  else
    [ "$(wc -l < "$tmp/err")" -eq 1 ] || fail "bottleline $args wrote not one line: $(cat "$tmp/err")"
    grep -Eq -- "$pattern" "$tmp/err" || fail "bottleline $args said '$(cat "$tmp/err")', not '$pattern'"
    [ ! -s "$tmp/out" ] || fail "bottleline $args wrote to stdout"
  fi
done

# Every command has its line in --help.
"$binary" --help > "$tmp/help"
for command in sim shot prefs levels sounds icons; do
  grep -Eq "^  $command +[A-Z]" "$tmp/help" || fail "--help has no line for $command"
done
echo "${#cases[@]} cases and the command list: as expected"
