#!/bin/sh
# Renders the main window with the sample folder dropped, the settings dialog,
# a progress window mid-way and the open question to PNG pictures under docs/,
# on Qt's offscreen platform, so no display is needed.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEMTAR_RENDER_BUILD:-$top/build-render}"
cmake -S "$top" -B "$build" -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target pemtar-render-windows >/dev/null
QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "$build/tests/ui/pemtar-render-windows" "$top/docs" "$top/examples/sample"
