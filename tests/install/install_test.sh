#!/usr/bin/env bash
# cmake --install into a temporary prefix: the installed binary runs from anywhere, keeps working when
# its prefix is moved, and without its data says where it looked.
source "$(dirname "$0")/support.sh"
build="$1"

cmake --install "$build" --prefix "$tmp/prefix" > "$tmp/install.log" || fail "cmake --install: $(cat "$tmp/install.log")"
for file in bin/bottleline share/bottleline/config.json share/bottleline/fonts/DejaVuSans.ttf \
    share/applications/org.bottleline.Bottleline.desktop share/metainfo/org.bottleline.Bottleline.metainfo.xml \
    share/icons/hicolor/16x16/apps/org.bottleline.Bottleline.png \
    share/icons/hicolor/512x512/apps/org.bottleline.Bottleline.png share/man/man6/bottleline.6.gz; do
  [ -e "$tmp/prefix/$file" ] || fail "cmake --install left out $file"
done
runs_from_elsewhere "$tmp/prefix/bin/bottleline"

mv "$tmp/prefix" "$tmp/moved"
runs_from_elsewhere "$tmp/moved/bin/bottleline"

mkdir -p "$tmp/lonely/bin"
cp "$tmp/moved/bin/bottleline" "$tmp/lonely/bin/"
status=0
(cd "$tmp" && "$tmp/lonely/bin/bottleline" sim --level 1 > /dev/null 2> "$tmp/lonely.err") || status=$?
[ "$status" -eq 1 ] || fail "a binary without its data exited $status, not 1"
[ "$(wc -l < "$tmp/lonely.err")" -eq 1 ] || fail "a binary without its data said more than one line: $(cat "$tmp/lonely.err")"
grep -qF "$tmp/lonely/share/bottleline" "$tmp/lonely.err" || fail "it did not say where it looked: $(cat "$tmp/lonely.err")"
echo "installed, run from elsewhere, moved, and without its data: as expected"
