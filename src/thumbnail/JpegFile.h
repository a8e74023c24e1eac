#pragma once

#include <QString>
#include <QtGlobal>

// Writes all of `data` into the descriptor from the file's start, whatever
// its offset. False with the system's reason when it cannot be written in
// full.
bool WriteWhole(int fd, const char* data, qint64 length, QString* reason);
