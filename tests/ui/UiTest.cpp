/*
 * Gives the dialog tests a cleared settings profile, direct access to stored values, file drops
 * and the tab order of a window. Each access to the profile opens a new QSettings object on the
 * same group. The tab order can be read from Qt's focus chain or followed with real key presses.
 */
#include "UiTest.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QWidget>
#include <QtTest/QTest>

namespace {

// The caller owns the object. Its group stays open, so keys are relative to that group.
QSettings* OpenProfile() {
  auto* settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vexby"),
                                 QStringLiteral("pemtar"));
  settings->beginGroup(QStringLiteral("Quorvane"));
  return settings;
}

}  // namespace

void UiTest::SetUp() {
  // Tests of one process share its profile folder when run together.
  std::unique_ptr<QSettings> profile(OpenProfile());
  profile->clear();
  profile->sync();
}

// A key that was never stored gives an invalid QVariant, which tells it from a stored 0.
QVariant UiTest::StoredValue(const char* key) {
  std::unique_ptr<QSettings> profile(OpenProfile());
  return profile->value(QLatin1String(key));
}

void UiTest::Store(const char* key, const QVariant& value) {
  std::unique_ptr<QSettings> profile(OpenProfile());
  profile->setValue(QLatin1String(key), value);
  profile->sync();
}

void UiTest::DropPaths(QWidget* target, const std::vector<QByteArray>& paths) {
  // Built by hand, as file managers send it: percent-encoded bytes, so a name
  // that is not UTF-8 arrives unchanged.
  QByteArray uriList;
  for (const QByteArray& path : paths) uriList += "file://" + path.toPercentEncoding("/") + "\r\n";
  QMimeData mimeData;
  mimeData.setData(QStringLiteral("text/uri-list"), uriList);
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ASSERT_TRUE(drop.isAccepted());
}

std::vector<QWidget*> UiTest::TabChain(QWidget* first) {
  std::vector<QWidget*> chain;
  QWidget* widget = first;
  do {
    // isVisibleTo() also accepts widgets of a window not yet shown, unless they are hidden
    // themselves.
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(first->window()) && widget->isEnabled())
      chain.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != first);
  return chain;
}

std::vector<QWidget*> UiTest::TabbedChain(QWidget* first) {
  QWidget* window = first->window();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  first->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> chain;
  // Bounded, so that a cycle that misses `first` ends the test.
  for (int i = 0; i < 64; ++i) {
    QWidget* focused = QApplication::focusWidget();
    // In the first round `first` itself has the focus, so only a later return to it ends the walk.
    if (!focused || (i > 0 && focused == first)) break;
    chain.push_back(focused);
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  return chain;
}
