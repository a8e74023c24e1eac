#pragma once

#include <QByteArray>

// JPEGs that cost far more to decode than their size suggests, written
// marker by marker.

// The headers of a picture of that size and nothing of its data: SOF2
// (progressive) or SOF0 (baseline), each component sampled in full.
QByteArray JpegHeader(int width, int height, int components, bool bProgressive);
// A whole progressive grey picture of `width` by `height` (multiples of
// 128) whose every scan after the first says nothing, `scans` times: each
// scan is a few dozen bytes and makes the decoder visit every block.
QByteArray EmptyScans(int width, int height, int scans);
