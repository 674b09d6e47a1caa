#!/usr/bin/env bash
# Set-up, build, start and test on Debian 12.
#   tools/suite.sh start [--simulator]   install what is missing, build, start the suite
#   tools/suite.sh test                  install what is missing, build with sanitizers, run every test
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(g++ cmake ninja-build pkg-config qtbase5-dev libqt5serialport5-dev libqt5svg5-dev
          libprotobuf-dev protobuf-compiler libqcustomplot-dev libqt-advanced-docking-system-dev
          xvfb xauth x11-utils)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)

case "${1:-}" in
  start)
    shift
    install_missing
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_BUILD_TESTS=OFF
    cmake --build build/release -j "$jobs"
    exe=build/release/src/daz-suite
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting under Xvfb."
      exec xvfb-run -a "$exe" "$@"
    fi
    exec "$exe" "$@"
    ;;
  test)
    install_missing
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_BUILD_TESTS=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    ctest --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 start [--simulator] | test" >&2
    exit 2
    ;;
esac
