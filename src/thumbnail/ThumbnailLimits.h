#pragma once

#include <QtGlobal>

#include "worker/WorkerLimits.h"

// Pictures larger than this are refused from their declared size, before
// anything is decoded: no page shows one well, and decoding one costs
// hundreds of megabytes even at an eighth of its size.
constexpr qint64 kLargestPicturePixels = 100'000'000;
// A progressive JPEG's decoder keeps every coefficient of the picture until
// the last scan; above this the file is refused from its frame header.
constexpr qint64 kLargestCoefficientBytes = qint64(256) << 20;

// Bounds for each process that decodes pictures.
using SThumbnailLimits = SWorkerLimits;
