#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

#include <functional>

class QObject;

// Starts xdg-open on the path, reading nothing and writing nothing on
// standard output. 0 with the child's id, or the errno value.
int StartXdgOpen(const QByteArray& fullPath, pid_t* child);

// Hands a document, by its full path, to the desktop's default program
// through xdg-open, started with an argument vector. xdg-open may run the
// program in the foreground until it is closed, so it is watched only
// briefly: `onFailure` gets the reason, while `context` lives, when xdg-open
// cannot be started or soon ends with a failure.
void OpenWithDesktop(const QByteArray& fullPath, QObject* context, std::function<void(const QString&)> onFailure);
