#pragma once

#include <QByteArray>
#include <QString>

// Opens the source of a thumbnail or a player, read-only and close-on-exec,
// only when it is a regular file: a pipe, a device or a socket named like a
// picture is never opened, since opening one may hang or act on a device. A
// link to a regular file is followed, as the user chose it, and a path past
// PATH_MAX is reached in pieces. -1 with the system's reason, and errno,
// otherwise.
int OpenSourceFile(const QByteArray& path, QString* reason);
