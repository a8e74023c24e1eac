#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QtTest/QTest>

#include "FileListPaths.h"
#include "ScriptedUser.h"
#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

// Files reach the list without a drag: pasted from a file manager's copy,
// or chosen from the list's menu or with Insert. Each gives the list that a
// drag of the same paths gives, under the same filter.
class AddFilesTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_photo = m_folder.WriteFile("photo.jpg");
    m_notes = m_folder.WriteFile("notes.txt");
    m_tree = m_folder.MakeFolder("tree");
    m_folder.WriteFile("tree/a.jpg");
    m_folder.WriteFile("tree/sub/b.JPG");
  }

  // The list of a window that had `paths` dragged onto it.
  std::vector<QByteArray> Dragged(const std::vector<QByteArray>& paths) {
    CPemtarDlg dlg;
    dlg.show();
    DropPaths(&dlg, paths);
    return PathsOf(dlg.FileList());
  }

  // Shows `dlg` and waits until it has the keyboard, as a user's window would.
  static bool ShowActive(CPemtarDlg& dlg) {
    dlg.show();
    dlg.activateWindow();
    return QTest::qWaitForWindowActive(&dlg);
  }

  static QByteArray UrlsOf(const std::vector<QByteArray>& paths, const char* separator) {
    QByteArray urls;
    for (const QByteArray& path : paths) urls += "file://" + path.toPercentEncoding("/") + separator;
    return urls;
  }

  QByteArray m_photo, m_notes, m_tree;
};

TEST_F(AddFilesTest, PastedFilesAreTakenAsOneDrop) {
  const std::vector<QByteArray> copied = {m_notes, m_tree, m_photo};
  const std::vector<QByteArray> dragged = Dragged(copied);
  ASSERT_EQ(dragged.size(), 3u);
  struct SRow {
    const char* m_what;
    const char* m_format;
    QByteArray m_data;
    QKeySequence m_keys;
  } const rows[] = {
      {"a uri list, Ctrl+V", "text/uri-list", UrlsOf(copied, "\r\n"), QKeySequence(Qt::CTRL | Qt::Key_V)},
      {"GNOME's copy, Shift+Insert", "x-special/gnome-copied-files", "copy\n" + UrlsOf(copied, "\n").chopped(1),
       QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
      {"GNOME's cut", "x-special/gnome-copied-files", "cut\n" + UrlsOf(copied, "\n"),
       QKeySequence(Qt::CTRL | Qt::Key_V)},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_what);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(row.m_format), row.m_data);
    data->setText(QStringLiteral("not a path"));
    QGuiApplication::clipboard()->setMimeData(data);
    CPemtarDlg dlg;
    ASSERT_TRUE(ShowActive(dlg));
    dlg.Controls().m_listFiles->setFocus();
    QTest::keySequence(&dlg, row.m_keys);
    EXPECT_EQ(PathsOf(dlg.FileList()), dragged);
  }
}

// Text on the clipboard adds nothing; in the "other" field Ctrl+V pastes
// that text, as the field always did, and files there are not added.
TEST_F(AddFilesTest, TheOtherFieldKeepsItsOwnPaste) {
  auto* data = new QMimeData;
  data->setText(QStringLiteral("bmp"));
  QGuiApplication::clipboard()->setMimeData(data);
  CPemtarDlg dlg;
  ASSERT_TRUE(ShowActive(dlg));
  dlg.Controls().m_listFiles->setFocus();
  QTest::keyClick(&dlg, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(dlg.FileList().empty());
  QLineEdit* other = dlg.Controls().m_editOther;
  other->setFocus();
  QTest::keyClick(other, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(other->text(), QStringLiteral("bmp"));
  EXPECT_TRUE(dlg.FileList().empty());
}

// Insert opens the chooser for files; the list's menu also offers a folder.
// Both start where the previous choice was made.
TEST_F(AddFilesTest, TheChooserFromInsertAndFromTheListsMenuGivesTheDragsList) {
  const QString folder = QFile::decodeName(m_folder.Path());
  CPemtarDlg dlg;
  ASSERT_TRUE(ShowActive(dlg));
  QListView* list = dlg.Controls().m_listFiles;
  CScriptedUser user;
  QFileDialog::FileMode filesMode{}, folderMode{};
  QString title, startedIn;
  user.OnModal<QFileDialog>(QStringLiteral("files"), [&](QFileDialog* files) {
    filesMode = files->fileMode();
    title = files->windowTitle();
    files->setDirectory(folder);
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("\"notes.txt\" \"photo.jpg\""));
    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
  });
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Insert);
  EXPECT_TRUE(user.Pending().isEmpty());
  EXPECT_EQ(filesMode, QFileDialog::ExistingFiles);
  EXPECT_EQ(title, Text(SystemTexts::kChooseFilesCaption));
  EXPECT_EQ(PathsOf(dlg.FileList()), Dragged({m_notes, m_photo}));

  user.Then(
      QStringLiteral("the list's menu"), [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
      [](QWidget* menu) {
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 3);
        EXPECT_EQ(actions[0]->text(), Text(SystemTexts::kMenuAddFiles));
        EXPECT_FALSE(actions[2]->isEnabled());  // nothing copied
        // Chosen from the keyboard, as its key would.
        QTest::keyClick(menu, Qt::Key_D);
      });
  user.OnModal<QFileDialog>(QStringLiteral("folder"), [&](QFileDialog* files) {
    folderMode = files->fileMode();
    startedIn = files->directory().absolutePath();
    files->selectFile(QFile::decodeName(m_tree));
    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
  });
  QGuiApplication::clipboard()->clear();
  // What the window system makes of the menu key.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, list->rect().center());
  QApplication::sendEvent(list, &menuKey);
  EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(folderMode, QFileDialog::Directory);
  EXPECT_EQ(startedIn, folder);
  std::vector<QByteArray> expected = Dragged({m_notes, m_photo});
  for (const QByteArray& path : Dragged({m_tree})) expected.push_back(path);
  EXPECT_EQ(PathsOf(dlg.FileList()), expected);
}

}  // namespace
