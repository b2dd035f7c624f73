#!/usr/bin/env bash
# The bottleline-server Debian package: built from the build folder, it holds the binary, the systemd
# unit with its own user and state folder, and the options file as a conffile; its binary runs from the
# extracted package (a store in a temporary folder, health answered, SIGTERM a clean stop), and lintian
# finds no errors.
source "$(dirname "$0")/support.sh"
build="$1"
source_dir="$2"

for tool in dpkg-deb dpkg-shlibdeps lintian curl; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/deps installs it)"
    exit 77
  fi
done

deb="$("$source_dir/server/packaging/make-deb.sh" "$build" "$tmp/out" gzip)" || fail "make-deb.sh failed"
[ "$(dpkg-deb --field "$deb" Package)" = bottleline-server ] || fail "the package is not bottleline-server"
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libsqlite3-0 libsodium23 libc6 adduser; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb --contents "$deb" > "$tmp/contents"
for file in ./usr/bin/bottleline-server ./lib/systemd/system/bottleline-server.service \
    ./etc/default/bottleline-server ./usr/share/doc/bottleline-server/copyright ./usr/share/man/man1/bottleline-server.1.gz; do
  grep -q " $file$" "$tmp/contents" || fail "the package lacks $file"
done
if grep -q "usr/games\|share/bottleline/" "$tmp/contents"; then
  fail "the server's package holds the game's files"
fi

dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$tmp" ./conffiles ./postinst
grep -qx /etc/default/bottleline-server "$tmp/conffiles" || fail "the options file is not a conffile"
grep -q "adduser --system" "$tmp/postinst" || fail "postinst makes no system user"
dpkg-deb -x "$deb" "$tmp/root"
unit="$tmp/root/lib/systemd/system/bottleline-server.service"
grep -qx "User=bottleline-server" "$unit" || fail "the unit does not run as bottleline-server"
grep -qx "StateDirectory=bottleline-server" "$unit" || fail "the unit has no state folder"
grep -q "sqlite:/var/lib/bottleline-server/" "$unit" || fail "the unit's store is not in /var/lib/bottleline-server"

# The packaged binary serves on a free port and stops cleanly.
log="$tmp/server.log"
"$tmp/root/usr/bin/bottleline-server" --listen 127.0.0.1:0 --db "sqlite:$tmp/state/b.db" > "$log" 2>&1 &
pid=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*started .* on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$log")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { kill "$pid" 2>/dev/null; fail "the server did not start: $(cat "$log")"; }
health="$(curl -s --max-time 5 "http://127.0.0.1:$port/v1/health")" || { kill "$pid"; fail "no answer from /v1/health"; }
kill -TERM "$pid"
wait "$pid" || fail "the server did not stop cleanly: $(cat "$log")"
grep -q '"status":"ok"' <<< "$health" || fail "health said $health"
grep -q "stopped" "$log" || fail "no stop line in the log: $(cat "$log")"

lintian --fail-on error "$deb" > "$tmp/lintian.log" 2>&1 || fail "lintian: $(cat "$tmp/lintian.log")"
echo "bottleline-server package: OK"
