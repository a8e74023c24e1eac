#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "CliRunner.h"

// Polls until `condition` holds; false after half a minute, so a fault ends
// the test instead of hanging it.
bool WaitFor(const std::function<bool()>& condition);

// The titles of a set's pages, page 1's first, each page once: every page
// reached from page 1 by the links between them, in its companion folder.
QByteArrayList TitlesOfSet(const QByteArray& firstPage);

// These tests run the real program on real folders, so each gets a fresh
// temporary folder, which also holds the XDG folders the child sees: the
// user's own profile is never read or written. The folder is removed by its
// bytes, since Qt cannot remove names that are not valid UTF-8.
class CliTest : public ::testing::Test {
 protected:
  CliTest();
  ~CliTest() override;

  // A path inside the test's folder.
  QByteArray Path(const QByteArray& relative) const;
  // Creates the file with `size` bytes, and its folders; `mtime` 0 keeps now.
  void MakeFile(const QByteArray& relative, qint64 size = 0, qint64 mtime = 0) const;
  void MakeFolder(const QByteArray& relative) const;
  bool Exists(const QByteArray& relative) const;

  QByteArray ProfilePath() const;
  void WriteProfile(const QByteArray& text) const;

  SCliResult Run(const std::vector<QByteArray>& arguments) const { return m_runner.Run(arguments); }

  static QByteArray ReadFile(const QByteArray& path);
  // Every name in `folder`, hidden ones too, in name order.
  static QStringList FolderContents(const QByteArray& folder);
  static void WriteFile(const QByteArray& path, const QByteArray& content);

  QTemporaryDir m_folder;
  QByteArray m_root;
  CCliRunner m_runner;
};
