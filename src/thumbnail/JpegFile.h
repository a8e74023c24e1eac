#pragma once

#include <QByteArray>
#include <QString>

// Writes all of `data` to the descriptor from where it stands. False with
// the system's reason when it cannot be written in full.
bool WriteWhole(int fd, const char* data, qint64 length, QString* reason);
