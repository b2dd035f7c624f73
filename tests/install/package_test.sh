#!/usr/bin/env bash
# The Debian package: CPack builds it, dpkg-deb lists and extracts it, the extracted binary runs from
# elsewhere, and desktop-file-validate, appstreamcli and lintian find no errors in its files.
source "$(dirname "$0")/support.sh"
build="$1"

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/deps installs it)"
    exit 77
  fi
done

# gzip rather than the package's xz: the same package, packed in a fraction of the time (a sanitizer
# build's binary is large).
cpack -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip --config "$build/CPackConfig.cmake" -B "$tmp/out" > "$tmp/cpack.log" 2>&1 || fail "cpack: $(cat "$tmp/cpack.log")"
deb="$(ls "$tmp"/out/bottleline_*.deb)"

dpkg-deb --field "$deb" Section | grep -qx games || fail "the section is not games"
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libsodium23 libgles2 libc6 fonts-dejavu-core; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

dpkg-deb --contents "$deb" > "$tmp/contents"
for file in ./usr/games/bottleline ./usr/share/bottleline/config.json ./usr/share/bottleline/fonts/DejaVuSans.ttf \
    ./usr/share/applications/org.bottleline.Bottleline.desktop \
    ./usr/share/metainfo/org.bottleline.Bottleline.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/org.bottleline.Bottleline.png ./usr/share/man/man6/bottleline.6.gz \
    ./usr/share/doc/bottleline/copyright ./usr/share/doc/bottleline/changelog.gz; do
  grep -q " $file\( ->.*\)\?$" "$tmp/contents" || fail "the package lacks $file"
done

dpkg-deb -x "$deb" "$tmp/root"
# The fonts are links into fonts-dejavu-core, a dependency: what installing it would put there.
mkdir -p "$tmp/root/usr/share/fonts/truetype/dejavu"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  "$tmp/root/usr/share/fonts/truetype/dejavu/"
runs_from_elsewhere "$tmp/root/usr/games/bottleline"

desktop-file-validate "$tmp"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$tmp"/root/usr/share/metainfo/*.xml > "$tmp/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$tmp/appstream.log")"
lintian --fail-on error "$deb" > "$tmp/lintian.log" 2>&1 || fail "lintian: $(cat "$tmp/lintian.log")"
echo "$(basename "$deb"): built, listed, extracted, run and validated"
