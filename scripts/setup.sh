#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing, quietly. Safe to run again.
#
#   setup.sh run     what building and running the window needs (scripts/run.sh)
#   setup.sh [all]   that and everything the tests, the Windows build and the packages need
set -euo pipefail

# Building the three programs and showing the window.
run_packages=(
  g++ cmake ninja-build pkg-config    # build
  qt6-base-dev nlohmann-json3-dev     # libraries
  libsystemd-dev                      # sd-bus: vantrel-discover asks firewalld over D-Bus
  qt6-qpa-plugins                     # Qt's display plugins: without one the window cannot open
)
# The tests, the Windows build and the packages, on top of those.
test_packages=(
  libgtest-dev libgmock-dev           # tests
  g++-mingw-w64-x86-64 googletest     # the Windows build: cross compiler, GoogleTest sources to build
  wine wine64 python3-pefile icoutils # the Windows programs under Wine; their resources checked
  iproute2 iptables                   # network namespaces for every test that opens a socket; firewalls in them
  openssh-server openssh-client       # --via: a test's own sshd inside a bed namespace, and the client
  ufw                                 # ufw itself, enabled only inside a test's namespaces
  dbus-daemon                         # a bus of a test's own, for a stand-in firewalld
  xvfb x11-apps x11-utils imagemagick # headless window, screenshots, window properties
  clang libclang-rt-14-dev            # fuzzers (libFuzzer)
  ccache                              # compiler cache: a second clean clone builds from the first's objects
  procps psmisc                       # process helpers used by the scripts
  python3 jq                          # saved CSV and JSON read back in the tests
  dpkg-dev wixl msitools              # the packages: dpkg-shlibdeps, the Windows installer and msiinfo
  lintian desktop-file-utils appstream man-db # the packages' checks
)

mode=${1:-all}
case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [run|all]" >&2; exit 2 ;;
esac

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: $*; run as root" >&2
    exit 1
  fi
}

install_missing() {
  local missing=() package policy=/usr/sbin/policy-rc.d
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  need_root "missing packages: ${missing[*]}"
  echo "setup: installing ${missing[*]}" >&2
  # A service that a package starts would run in this machine's own network namespace: none may start
  # during the install (policy-rc.d's 101), unless the machine has a policy of its own.
  local own_policy=
  if [ ! -e "$policy" ]; then
    own_policy=$policy
    trap "rm -f $policy" EXIT
    trap 'exit 130' INT TERM
    printf '#!/bin/sh\n# vantrel setup.sh: no service starts during its install. Left over if it was killed.\nexit 101\n' >"$policy"
    chmod 755 "$policy"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  if [ -n "$own_policy" ]; then
    rm -f "$own_policy"
    trap - EXIT INT TERM
  fi
}

# openssh-server is there for the sshd that a test starts inside a bed's namespace, never for this
# machine: the package enables ssh.service for the next boot, so the service and its socket stay masked
# (a link to /dev/null, which is what `systemctl mask` makes where no systemd runs), a package's sshd that
# got started anyway is stopped, and nothing may listen on TCP port 22 in this namespace.
keep_machine_sshd_off() {
  dpkg-query -W -f='${Status}' openssh-server 2>/dev/null | grep -q "install ok installed" || return 0
  local unit pid listeners
  for unit in ssh.service ssh.socket; do
    [ "$(readlink "/etc/systemd/system/$unit")" = /dev/null ] && continue
    need_root "$unit is not masked"
    systemctl mask --quiet "$unit" 2>/dev/null || ln -sfn /dev/null "/etc/systemd/system/$unit"
    echo "setup: masked $unit" >&2
  done
  listeners=$(ss -ltnpH 'sport = :22')
  [ -z "$listeners" ] && return 0
  if [ -d /run/systemd/system ]; then
    need_root "something listens on TCP port 22"
    systemctl stop --quiet ssh.socket ssh.service 2>/dev/null || true
  fi
  # Only sockets of this namespace are listed, so a test's sshd inside a bed is never among them.
  for pid in $(ss -ltnpH 'sport = :22' | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u || true); do
    [ "$(readlink "/proc/$pid/exe")" = /usr/sbin/sshd ] || continue
    need_root "the package's sshd (process $pid) listens on port 22"
    echo "setup: stopping the package's sshd (process $pid)" >&2
    kill -TERM "$pid" 2>/dev/null || true
  done
  for _ in $(seq 50); do
    listeners=$(ss -ltnpH 'sport = :22')
    [ -z "$listeners" ] && return 0
    sleep 0.1
  done
  echo "setup: something listens on TCP port 22 in this machine's own namespace; stop it:" >&2
  echo "$listeners" >&2
  exit 1
}

install_missing "${packages[@]}"
[ "$mode" = all ] && keep_machine_sshd_off
exit 0
