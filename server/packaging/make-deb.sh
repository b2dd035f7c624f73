#!/usr/bin/env bash
# Makes the bottleline-server Debian package from a configured and built CMake folder:
#   server/packaging/make-deb.sh BUILD_DIR OUT_DIR [COMPRESSION]      (COMPRESSION xz by default)
# The server installs as a component of its own (not in the game's package): /usr/bin/bottleline-server,
# a systemd unit running it as the system user bottleline-server with its state in
# /var/lib/bottleline-server, and /etc/default/bottleline-server for its options. Prints the .deb's path.
set -euo pipefail
build="$1"
out="$2"
compression="${3:-xz}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
maintainer="$(sed -n 's/^BL_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"
[ -n "$maintainer" ] || maintainer="Bottleline developers <games@bottleline.org>"
arch="$(dpkg --print-architecture)"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
cmake --install "$build" --component server --prefix "$root/usr" --strip > /dev/null
install -D -m 0644 "$here/bottleline-server.service" "$root/lib/systemd/system/bottleline-server.service"
install -D -m 0644 "$here/default" "$root/etc/default/bottleline-server"
doc="$root/usr/share/doc/bottleline-server"
install -d "$doc"
cat > "$doc/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Bottleline
Upstream-Contact: $maintainer

Files: *
Copyright: 2026 Bottleline developers
License: LicenseRef-proprietary
 All rights reserved.
COPYRIGHT
cat > "$stage/changelog" <<CHANGELOG
bottleline-server ($version) unstable; urgency=medium

  * The game's online services as a system service of its own.

 -- $maintainer  Sat, 26 Dec 2026 00:00:00 +0000
CHANGELOG
gzip -9n -c "$stage/changelog" > "$doc/changelog.gz"
install -m 0644 "$here/README.Debian" "$doc/README.Debian"
install -d "$root/usr/share/man/man1"
gzip -9n -c "$here/bottleline-server.1" > "$root/usr/share/man/man1/bottleline-server.1.gz"

# Depends from the libraries the binary links, as dpkg-shlibdeps finds them.
mkdir -p "$stage/debian"
printf 'Source: bottleline-server\n\nPackage: bottleline-server\nArchitecture: any\n' > "$stage/debian/control"
shlibs="$(cd "$stage" && dpkg-shlibdeps -O "root/usr/bin/bottleline-server" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
size="$(du -sk "$root" | cut -f1)"
install -d "$root/DEBIAN"
cat > "$root/DEBIAN/control" <<CONTROL
Package: bottleline-server
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $shlibs, adduser
Section: net
Priority: optional
Homepage: https://bottleline.org
Description: online services for the Bottleline game
 The server behind Bottleline's online play: anonymous device accounts,
 the leaderboard with ranks among every player, achievements and the
 share of players who hold them, and the consented analytics with their
 deletion. It can also serve the browser version of the game from the
 same origin. Runs as a systemd service with its data in
 /var/lib/bottleline-server.
CONTROL
echo "/etc/default/bottleline-server" > "$root/DEBIAN/conffiles"
for script in postinst prerm postrm; do
  install -m 0755 "$here/$script" "$root/DEBIAN/$script"
done
mkdir -p "$out"
deb="$out/bottleline-server_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Z"$compression" --build "$root" "$deb" > /dev/null
echo "$deb"
