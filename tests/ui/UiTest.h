#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "TempFolder.h"

class CPemtarDlg;
class QWidget;

// A fixture for the window tests: an empty profile and a temporary folder.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The raw stored value, as the profile file holds it.
  static QVariant StoredValue(const char* key);
  static void Store(const char* key, const QVariant& value);

  // Delivers the paths to the window as a file manager's drop of file URLs.
  static void DropPaths(QWidget* target, const std::vector<QByteArray>& paths);
  static QString Text(const char* systemText) { return QString::fromUtf8(systemText); }
  // The controls that Tab reaches, in order, starting at `first`.
  static std::vector<QWidget*> TabChain(QWidget* first);

  CTempFolder m_folder;
};
