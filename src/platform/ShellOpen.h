#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

// Hands a document, by its full path, to the desktop's default program
// through xdg-open, started with an argument vector. xdg-open may run the
// program in the foreground until it is closed, so it is watched only
// briefly: `onFailure` gets the reason, while `context` lives, when xdg-open
// cannot be started or soon ends with a failure.
void OpenWithDesktop(const QByteArray& fullPath, QObject* context, std::function<void(const QString&)> onFailure);
