#!/usr/bin/env bash
# Installs what is missing, builds the station in release mode and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencies.sh
ensure_packages

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMRA_BUILD_TESTS=OFF
cmake --build build-release --target vemralok

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vemra-Lok needs a graphical display: no DISPLAY or WAYLAND_DISPLAY is set." >&2
  exit 2
fi
exec build-release/src/app/vemralok "$@"
