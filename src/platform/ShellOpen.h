#pragma once

#include <QString>

// Hands a document to the desktop's default program through xdg-open, started
// with an argument vector. A relative path is taken against the current folder.
bool OpenWithDesktop(const QString& path);
