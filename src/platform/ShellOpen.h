#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

#include <functional>

class QObject;

// Why a written page was not opened.
enum class EOpenFailure {
  NotStarted,  // xdg-open itself could not be started
  NoProgram,   // it found no program for HTML (its status 3)
  Failed,      // it, or what it started, ended with an error
};

// The failure as xdg-open's end says it: its wait status.
EOpenFailure OpenFailureOf(int waitStatus);
// What the user reads, in the window and on the command line alike: that
// the page stands, why it was not opened, and the page's path.
QString OpenFailedMessage(EOpenFailure failure, const QString& path);

// Starts xdg-open on the path, reading nothing and writing nothing on
// standard output. 0 with the child's id, or the errno value.
int StartXdgOpen(const QByteArray& fullPath, pid_t* child);

// Hands a document, by its full path, to the desktop's default program
// through xdg-open, started with an argument vector. xdg-open may run the
// program in the foreground until it is closed, so it is watched only
// briefly: `onFailure` gets the failure, while `context` lives, when
// xdg-open cannot be started or soon ends with a failure.
void OpenWithDesktop(const QByteArray& fullPath, QObject* context, std::function<void(EOpenFailure)> onFailure);
