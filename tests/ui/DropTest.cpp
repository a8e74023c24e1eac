#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QtTest/QTest>
#include <algorithm>

#include "CountingFileSystem.h"
#include "FileListPaths.h"
#include "ScriptedUser.h"
#include "UiTest.h"
#include "platform/FileSystem.h"
#include "platform/SystemTexts.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"
#include "ui/FileListModel.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

class NoMessages : public IMessageBox {
 public:
  int Show(const QString& text, const QString&, EMessageButtons) override {
    ADD_FAILURE() << "unexpected message " << text.toStdString();
    return kResultOk;
  }
};

class DropTest : public UiTest {
 protected:
  // A tree with accepted names at several depths, a name that is not UTF-8,
  // and names that the first-run filter refuses.
  void MakeTree() {
    m_root = m_folder.MakeFolder("tree");
    m_folder.WriteFile("tree/a.jpg");
    m_folder.WriteFile("tree/notes.txt");
    m_folder.WriteFile("tree/sub/PHOTO.JPEG");
    m_folder.WriteFile("tree/sub/deep/d.jpg");
    m_folder.WriteFile("tree/sub/clip.mov");
    m_folder.WriteFile("tree/日本 語.jpg");
    m_folder.WriteFile("tree/bad\xff name.jpg");
    m_folder.MakeFolder("tree/holiday.jpg");
    m_loose = m_folder.WriteFile("loose.JPG");
    m_refused = m_folder.WriteFile("loose.gif");
  }

  // What the core makes of the same drop with the window's choices.
  static std::vector<QByteArray> CoreDrop(const SMainChoices& choices, const std::vector<QByteArray>& paths) {
    CExtensionFilter filter;
    filter.RefreshFilter(choices);
    NoMessages messages;
    CFileList found;
    TakeDrop(CFileList(paths), filter, choices.m_bFile_SubAll, SystemFileSystem(), messages, &found);
    return PathsOf(found);
  }

  static std::vector<QByteArray> Sorted(std::vector<QByteArray> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  QByteArray m_root;
  QByteArray m_loose;
  QByteArray m_refused;
};

TEST_F(DropTest, FileUrlsFillTheListInTheCoresOrderAsBytes) {
  MakeTree();
  CPemtarDlg dlg;
  dlg.show();
  const std::vector<QByteArray> dropped = {m_root, m_refused, m_loose};
  DropPaths(&dlg, dropped);

  const std::vector<QByteArray> expected = {
      m_root + "/a.jpg",       m_root + "/sub/PHOTO.JPEG",      m_root + "/sub/deep/d.jpg",
      m_root + "/日本 語.jpg", m_root + "/bad\xff name.jpg", m_root + "/holiday.jpg",
      m_loose};
  EXPECT_EQ(Sorted(PathsOf(dlg.FileList())), Sorted(expected));
  EXPECT_EQ(PathsOf(dlg.FileList()), CoreDrop(dlg.Choices(), dropped));
  EXPECT_EQ(PathsOf(dlg.FileList()).back(), m_loose);
  EXPECT_EQ(dlg.SplitExtensionTable(), 1);
  EXPECT_EQ(dlg.AcceptsExtension("JPEG"), 1);
  EXPECT_EQ(dlg.AcceptsExtension("jpe"), 0);

  const QAbstractItemModel* model = dlg.Controls().m_listFiles->model();
  ASSERT_EQ(model->rowCount(), static_cast<int>(expected.size()));
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    const QByteArray entry = model->data(index, CFileListModel::kEntryRole).toByteArray();
    EXPECT_EQ(entry, dlg.FileList()[static_cast<size_t>(row)]);
    EXPECT_EQ(model->data(index).toString(), QFile::decodeName(entry));
  }
}

TEST_F(DropTest, ASecondDropAppendsAndKeepsDuplicates) {
  MakeTree();
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_loose});
  QTest::mouseClick(dlg.Controls().m_checkSubAll, Qt::LeftButton);
  QTest::mouseClick(dlg.Controls().m_checkAll, Qt::LeftButton);
  DropPaths(&dlg, {m_loose, m_root + "/sub"});

  const std::vector<QByteArray> after = PathsOf(dlg.FileList());
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], m_loose);
  EXPECT_EQ(after[1], m_loose);
  // The all box takes every entry of the dropped folder, the subfolder among
  // them, but the box for subfolders is off now, so nothing deeper.
  EXPECT_EQ(Sorted({after.begin() + 2, after.end()}),
            Sorted({m_root + "/sub/PHOTO.JPEG", m_root + "/sub/deep", m_root + "/sub/clip.mov"}));
}

TEST_F(DropTest, OtherContentIsRefusedAndDropsOnChildrenReachTheWindow) {
  CPemtarDlg dlg;
  dlg.show();
  QMimeData mimeData;
  mimeData.setData(QStringLiteral("text/uri-list"), "http://example.invalid/a.jpg\r\n");
  mimeData.setText(QStringLiteral("/tmp/a.jpg"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &enter);
  EXPECT_FALSE(enter.isAccepted());

  // The list and the edit take no drops of their own, so the window gets
  // files dropped on them.
  EXPECT_FALSE(dlg.Controls().m_listFiles->viewport()->acceptDrops());
  EXPECT_FALSE(dlg.Controls().m_listFiles->acceptDrops());
  EXPECT_FALSE(dlg.Controls().m_editOther->acceptDrops());
  EXPECT_TRUE(dlg.acceptDrops());
}

TEST_F(DropTest, TooManyCommasShowBothMessagesAndAbandonTheDrop) {
  MakeTree();
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_loose});
  dlg.Controls().m_editOther->setText(QString(1000, QLatin1Char(',')));

  CScriptedUser user;
  user.AnswerBox(QStringLiteral("OK"));
  user.AnswerBox(QStringLiteral("OK"));
  DropPaths(&dlg, {m_loose, m_root});

  EXPECT_TRUE(user.Pending().isEmpty());
  ASSERT_EQ(user.Boxes().size(), 2u);
  EXPECT_EQ(user.Boxes()[0].m_text, Text(SystemTexts::kTooManyExtensions));
  EXPECT_EQ(user.Boxes()[0].m_caption, Text(SystemTexts::kCaptionError2));
  EXPECT_EQ(user.Boxes()[1].m_text, Text(SystemTexts::kTooManyExtensionsRemedy));
  EXPECT_EQ(user.Boxes()[1].m_caption, Text(SystemTexts::kCaptionRemedy));
  EXPECT_EQ(PathsOf(dlg.FileList()), std::vector<QByteArray>{m_loose});

  // The jpg box gives "jpg,jpeg,", so these make 999 commas, which still split.
  dlg.Controls().m_editOther->setText(QString(997, QLatin1Char(',')));
  DropPaths(&dlg, {m_loose});
  EXPECT_EQ(dlg.FileList().size(), 2u);
}

// A path far wider than the list: the list scrolls to its end, and its
// tooltip shows all of it, the file name included, in lines a screen holds.
TEST_F(DropTest, AnEntryWiderThanTheListScrollsAndShowsItsWholePathAsATooltip) {
  const QByteArray shortName = m_folder.WriteFile("a.jpg");
  QByteArray deep;
  for (char c : {'k', 'l', 'm', 'n', 'o'}) deep += QByteArray(110, c) + "/";
  const QByteArray longName = m_folder.WriteFile(deep + "<the end> & name.jpg");
  ASSERT_GT(longName.size(), 600);
  CPemtarDlg dlg;
  dlg.show();
  QListView* list = dlg.Controls().m_listFiles;
  DropPaths(&dlg, {shortName});
  QApplication::processEvents();
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());

  // A short entry on either side: the list must not size every entry by one
  // of them.
  DropPaths(&dlg, {longName, shortName});
  // The list lays out on its next turn of the event loop.
  QApplication::processEvents();
  EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
  const int textWidth = list->fontMetrics().horizontalAdvance(QFile::decodeName(longName));
  EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(), textWidth);

  const QModelIndex index = list->model()->index(1, 0);
  const QString toolTip = index.data(Qt::ToolTipRole).toString();
  const QString shown = QTextDocumentFragment::fromHtml(toolTip).toPlainText();
  const QStringList lines = shown.split(QLatin1Char('\n'));
  EXPECT_GT(lines.size(), 5);
  for (const QString& line : lines) EXPECT_LE(line.size(), 80) << line.toStdString();
  EXPECT_EQ(lines.join(QString()), QFile::decodeName(longName));

  // Hovering shows it.
  list->scrollTo(index);
  const QPoint at = list->visualRect(index).center();
  QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &hover);
  EXPECT_EQ(QToolTip::text(), toolTip);
  QToolTip::hideText();
}

// The window scans through the file system it is given.
TEST_F(DropTest, TheDropGoesThroughTheWindowsFileSystem) {
  MakeTree();
  CCountingFileSystem fileSystem;
  CPemtarDlg dlg(fileSystem);
  DropPaths(&dlg, {m_root, m_loose});
  EXPECT_EQ(dlg.FileList().size(), 7u);
  // Each dropped path is looked at through it; folders inside are opened
  // from their parents, which it hands out too.
  EXPECT_GE(fileSystem.PathQueries(), 2);
}

}  // namespace
