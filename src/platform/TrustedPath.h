#pragma once

#include <QByteArray>
#include <QString>

// Walks a path the program writes into one name at a time, by descriptor,
// following a link only where this process's user or root owns it: a
// folder's other owner or writer may plant a link to anywhere, and a run
// that follows it would write there with this user's rights. The links the
// user made, and the system's (/dev/stdout), lead where they lead.
class CTrustedPath {
 public:
  // What a walk refuses, after the link's path.
  static constexpr const char* kForeignLink =
      "is a link that another user owns, which is not followed; remove it, or save the page under another name";

  // The folder at `path` opened as O_PATH, or -1 with the reason; with
  // `bCreate` missing folders are made on the way.
  static int OpenFolder(const QByteArray& path, bool bCreate, QString* reason);
  // The folder that holds the file at `path`, as O_PATH, with the file's
  // name in it: a link at the path itself is followed as one along the way
  // is, also to a file that does not exist yet, so `*name` is never a link
  // that was looked at. -1 with the reason.
  static int OpenParent(const QByteArray& path, QByteArray* name, QString* reason);
};
