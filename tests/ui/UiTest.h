#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <vector>

#include "TempFolder.h"
#include "platform/StoredValue.h"
#include "ui/DataExchange.h"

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
  // The controls that real presses of Tab give the focus to, from `first`
  // round to it again, in a window made active for it.
  static std::vector<QWidget*> TabbedChain(QWidget* first);

  CTempFolder m_folder;
};

// Each stored value of a window has exactly one row in the window's exchange,
// and no two rows share a control.
template <typename Record, typename Layout>
void ExpectOneControlEach(const std::vector<SStoredValue<Record>>& stored,
                          const std::vector<CControlValue<Record, Layout>>& controls, const Layout& layout) {
  EXPECT_EQ(controls.size(), stored.size());
  for (const SStoredValue<Record>& value : stored) {
    SCOPED_TRACE(value.m_key);
    int rows = 0;
    for (const CControlValue<Record, Layout>& control : controls) rows += control.Fills(value) ? 1 : 0;
    EXPECT_EQ(rows, 1);
  }
  std::vector<QWidget*> seen;
  for (const CControlValue<Record, Layout>& control : controls) {
    QWidget* widget = control.Control(layout);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), widget), 0);
    seen.push_back(widget);
  }
}
