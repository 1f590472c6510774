#!/usr/bin/env bash
# The Debian package as a user gets it: lintian, the desktop entry and AppStream validators, the firewall
# rule sets (a ufw application profile, a conffile, and a firewalld service) read as ufw and firewalld
# read them, then a real install with apt-get, the installed programs run (the window offscreen inside a namespace bed against
# the installed simulator), the man pages found, and a purge that must leave nothing behind. The package
# is purged again on the way out whatever happens.
#
#   deb_test.sh vantrel-discovery_VERSION_amd64.deb VERSION
#
# Needs root (apt-get, network namespaces). Exit 0 all passed, 1 a check failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
deb="$(readlink -f "${1:?usage: deb_test.sh PACKAGE.deb VERSION}")"
version="${2:?usage: deb_test.sh PACKAGE.deb VERSION}"
package=vantrel-discovery
netbed="$root/scripts/netbed.sh"
bed="vd$$xdeb"
work="$(mktemp -d)"
passed=0
failed=0

purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null 2>&1 || true; }
cleanup() {
  "$netbed" down "$bed" >/dev/null 2>&1 || true  # ends the simulator and the window with it
  purge
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

check() {  # description, command...: one line per check
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok    $what"
  else
    failed=$((failed + 1))
    echo "FAIL  $what"
    sed 's/^/      /' "$work/out" | head -n 40
  fi
}

# lintian: no error. Every tag down to the pedantic and informational ones is printed for the record.
lintian_clean() {
  lintian --info --display-info --pedantic --fail-on error "$deb" 2>&1 | grep -v 'root privileges'
  return "${PIPESTATUS[0]}"
}
check "lintian: no errors" lintian_clean
sed 's/^/      /' "$work/out"

mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop="usr/share/applications/com.vantrel.Discovery.desktop"
metainfo="usr/share/metainfo/com.vantrel.Discovery.metainfo.xml"
check "desktop-file-validate: no errors" desktop-file-validate "$work/unpacked/$desktop"
check "appstreamcli validate --no-net: no errors" appstreamcli validate --no-net --no-color "$work/unpacked/$metainfo"
check "package fields: maintainer, section, qt6-qpa-plugins, stripped programs" bash -c '
  dpkg-deb -f "$1" Maintainer | grep -q "<.*@.*>" &&
  dpkg-deb -f "$1" Section | grep -qx "non-free/net" &&
  dpkg-deb -f "$1" Depends | grep -q "qt6-qpa-plugins" &&
  dpkg-deb -f "$1" Depends | grep -q "libqt6widgets6" &&
  ! file "$2"/usr/bin/* | grep -v "stripped" | grep -q . &&
  ! file "$2"/usr/bin/* | grep -q "not stripped"' _ "$deb" "$work/unpacked"

# The firewall rule sets: a ufw application profile under /etc, which dpkg keeps as the admin edits it (a
# conffile), and a firewalld service under /usr/lib; nothing run on install (no maintainer script), so
# neither opens the port by itself.
ufw_profile="etc/ufw/applications.d/$package"
firewalld_service="usr/lib/firewalld/services/$package.xml"
check "control: the ufw profile is the one conffile, no maintainer scripts" bash -c '
  [ "$(dpkg-deb -I "$1" conffiles)" = "/$2" ] &&
  ! dpkg-deb --ctrl-tarfile "$1" | tar -t | grep -Eq "(pre|post)(inst|rm)$"' _ "$deb" "$ufw_profile"
# ufw reads a profile as INI: a section named after the application, its title, description and ports.
ufw_profile_valid() {
  python3 - "$1" "$package" <<'EOF'
import configparser, sys
profile = configparser.ConfigParser(interpolation=None)
with open(sys.argv[1], encoding="utf-8") as f:
    profile.read_file(f)
assert profile.sections() == [sys.argv[2]], profile.sections()
app = profile[sys.argv[2]]
assert sorted(app) == ["description", "ports", "title"], sorted(app)
assert app["title"].strip() and app["description"].strip(), dict(app)
assert app["ports"] == "5556/udp", app["ports"]
EOF
}
check "ufw profile: [$package] with title, description, ports=5556/udp" ufw_profile_valid "$work/unpacked/$ufw_profile"
# firewalld's service format: <service> with a short name, a description and the one port.
firewalld_service_valid() {
  python3 - "$1" <<'EOF'
import sys, xml.etree.ElementTree as ET
service = ET.parse(sys.argv[1]).getroot()
assert service.tag == "service", service.tag
for name in ("short", "description"):
    element = service.find(name)
    assert element is not None and (element.text or "").strip(), f"no <{name}>"
ports = service.findall("port")
assert [p.attrib for p in ports] == [{"port": "5556", "protocol": "udp"}], [p.attrib for p in ports]
assert [e.tag for e in service] == ["short", "description", "port"], [e.tag for e in service]
EOF
}
check "firewalld service: <service> with <short>, <description>, one udp port 5556" \
  firewalld_service_valid "$work/unpacked/$firewalld_service"

# The real install.
purge
check "apt-get install ./$(basename "$deb")" \
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb"
check "vantrel-discover --version" bash -c '[ "$(/usr/bin/vantrel-discover --version)" = "vantrel-discover $1" ]' _ "$version"
check "vantrel-device-sim --help" bash -c '/usr/bin/vantrel-device-sim --help | grep -q "^usage: vantrel-device-sim"'
for page in vantrel-discovery vantrel-discover vantrel-device-sim; do
  check "man -w $page" bash -c '[ "$(man -w "$1")" = "/usr/share/man/man1/$1.1.gz" ]' _ "$page"
done
check "installed desktop entry valid" desktop-file-validate "/$desktop"
check "installed: the ufw profile, a conffile to dpkg, and the firewalld service" bash -c '
  [ -f "/$2" ] && [ -f "/$3" ] &&
  dpkg-query -W -f="\${Conffiles}\n" "$1" | grep -Eq "^ /$2 [0-9a-f]{32}$"' _ "$package" "$ufw_profile" "$firewalld_service"

# The installed window, offscreen, in a bed of its own against the installed simulator.
installed_window_reads() {
  "$netbed" up "$bed" 1 >/dev/null
  local address
  address="$("$netbed" device "$bed" press 0)"
  "$netbed" exec "$bed" press /usr/bin/vantrel-device-sim --model VX-100 --serial DEB-1 2>"$work/sim.err" &
  for _ in $(seq 100); do
    grep -q "ready" "$work/sim.err" && break
    sleep 0.1
  done
  QT_QPA_PLATFORM=offscreen "$netbed" exec "$bed" tool /usr/bin/vantrel-discovery >"$work/window.out" 2>&1 &
  local window=$! line="$address, Model: VX-100, Serial Number: DEB-1, Boot State:  ON"
  for _ in $(seq 100); do
    grep -qF "bytes from $line: " "$work/window.out" && break
    sleep 0.1
  done
  "$netbed" down "$bed" >/dev/null  # SIGTERM to the window: it closes and exits 0
  local status=0
  wait "$window" || status=$?
  cat "$work/window.out"
  grep -qF "bytes from $line: " "$work/window.out" && [ "$status" -eq 0 ]
}
check "installed window lists the simulated device (read line)" installed_window_reads

# Purge: no package, no file of it left.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' >"$work/files"
check "apt-get purge" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package"
check "nothing left after the purge" bash -c '
  ! dpkg-query -W -f="\${Status}" "$1" 2>/dev/null | grep -q installed &&
  while read -r f; do [ ! -e "$f" ] || { echo "left: $f"; exit 1; }; done <"$2" &&
  [ ! -e /usr/share/doc/$1 ]' _ "$package" "$work/files"

echo "deb: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
