#pragma once

#include <QByteArray>

// Hands a document, by its full path, to the desktop's default program
// through xdg-open, started with an argument vector.
bool OpenWithDesktop(const QByteArray& fullPath);
