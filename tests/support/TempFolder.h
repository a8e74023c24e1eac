#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <ctime>
#include <vector>

// A fresh folder for one test, removed with everything in it afterwards.
// Paths are raw file-system bytes, as the core takes them.
class CTempFolder {
 public:
  CTempFolder();

  const QByteArray& Path() const { return m_path; }
  // The folder, "/", then the relative path.
  QByteArray PathOf(const QByteArray& relative) const;

  // Each returns the full path; missing parent folders are made first.
  QByteArray WriteFile(const QByteArray& relative, const QByteArray& content = QByteArray()) const;
  QByteArray MakeFolder(const QByteArray& relative) const;
  QByteArray MakeLink(const QByteArray& relative, const QByteArray& target) const;

  static QByteArray ReadFile(const QByteArray& path);
  static void SetWriteTime(const QByteArray& path, std::time_t seconds);
  // The names as opendir and readdir give them, "." and ".." left out.
  static std::vector<QByteArray> ReaddirNames(const QByteArray& folder);
  // The same names sorted, to compare a folder's content before and after.
  static std::vector<QByteArray> SortedNames(const QByteArray& folder);
  // The path an open descriptor was opened at, for fakes handed descriptors.
  static QByteArray PathOfDescriptor(int fd);

 private:
  QTemporaryDir m_dir;
  QByteArray m_path;
};
