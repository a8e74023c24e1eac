#!/usr/bin/env bash
# Installs what the tests need and runs every test, then once more with the
# address and undefined-behaviour sanitizers, then the fuzzers for
# PEMTAR_FUZZ_SECONDS each (20 by default), side by side.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/packages.sh"
# shellcheck disable=SC2086
apt_install $BUILD_PACKAGES $TEST_PACKAGES
# The system's reasons are checked in Japanese too.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi

if [ -f "$top/tests/e2e/package-lock.json" ]; then
  (cd "$top/tests/e2e" && npm ci --no-audit --no-fund)
fi

jobs=$(nproc)
cmake -S "$top" -B "$top/build-test" -G Ninja
cmake --build "$top/build-test"
ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs"

cmake -S "$top" -B "$top/build-asan" -G Ninja -DENABLE_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$top/build-asan"
ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" -LE 'e2e|install'

cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DPEMTAR_FUZZ=ON -DPEMTAR_BUILD_GUI=OFF
cmake --build "$top/build-fuzz" --target pemtar_fuzzers
ctest --test-dir "$top/build-fuzz" --output-on-failure -j "$jobs" -L fuzz
