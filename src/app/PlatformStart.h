#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What Qt says of its window system plug-ins while it starts, and the one
// line the program says in its place when none of them could start: which
// plug-in is not installed and which package brings it, or else that the
// display cannot be opened.
class CPlatformStart {
 public:
  // One message of Qt's "qt.qpa.plugin" category.
  void Note(const QString& message);
  // The line for standard error, newline included.
  QByteArray FailureText() const;

  // The Debian package that holds a plug-in of Qt's, or empty when there is
  // none that we know of.
  static QByteArray PackageOf(const QByteArray& plugin);

 private:
  // Plug-ins asked for and not installed, in the order Qt tried them.
  QList<QByteArray> m_missing;
};
