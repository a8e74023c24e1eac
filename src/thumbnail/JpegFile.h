#pragma once

#include <QString>
#include <QtGlobal>

// Writes all of `data` into `fd` from the file's start, whatever its offset.
// False with the system's reason when a write fails or the disk is full.
bool WriteWholeFile(int fd, const char* data, qint64 length, QString* reason);
