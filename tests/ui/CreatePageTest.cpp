#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "ScriptedUser.h"
#include "UiTest.h"
#include "platform/DesktopOpener.h"
#include "platform/SystemTexts.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"
#include "ui/TaskProgressDlg.h"

namespace {

constexpr int kPhotoCount = 30;

struct SProgressSeen {
  bool m_bOwnerEnabled = true;
  QString m_status;
};

class CreatePageTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_photos = m_folder.MakeFolder("photos");
    for (int i = 0; i < kPhotoCount; ++i)
      m_folder.WriteFile("photos/photo" + QByteArray::number(i) + ".jpg", QByteArray(100 + i, 'x'));
    m_savePath = QFile::decodeName(m_folder.PathOf("web/new/page.htm"));
  }

  // The settings the user types before pressing the run button.
  static void FillSettings(CScriptedUser& user, const QString& path, const QString& title = QString()) {
    user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"), [path, title](CHtmlSettingsDlg* shown) {
      shown->Controls().m_editPath->clear();
      QTest::keyClicks(shown->Controls().m_editPath, path);
      shown->Controls().m_editTitle->setText(title);
      CScriptedUser::ClickLater(shown->Controls().m_buttonRun);
    });
  }

  void SeeProgress(CScriptedUser& user, CPemtarDlg& dlg, bool bCancel) {
    user.OnWindow<CTaskProgressDlg>(QStringLiteral("progress window"), [this, &dlg, bCancel](CTaskProgressDlg* shown) {
      m_progress.push_back({dlg.isEnabled(), shown->StatusText()});
      if (bCancel) shown->CancelButton()->click();
    });
  }

  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QByteArray m_photos;
  QString m_savePath;
  std::vector<SProgressSeen> m_progress;
};

TEST_F(CreatePageTest, CreateWritesThePageUnderTwoProgressWindowsAndAsksToOpen) {
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_photos});
  ASSERT_EQ(dlg.FileList().size(), static_cast<size_t>(kPhotoCount));

  CScriptedUser user;
  FillSettings(user, m_savePath, QStringLiteral("My files"));
  SeeProgress(user, dlg, false);
  SeeProgress(user, dlg, false);
  user.AnswerBox(Text(SystemTexts::kButtonNo));
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

  EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(';').toStdString();
  ASSERT_EQ(m_progress.size(), 2u);
  for (const SProgressSeen& seen : m_progress) {
    EXPECT_FALSE(seen.m_bOwnerEnabled);
    EXPECT_EQ(seen.m_status, Text(SystemTexts::kCreatingPage));
  }
  EXPECT_TRUE(dlg.isEnabled());
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(user.Boxes().size(), 1u);
  const CScriptedUser::SSeenBox& question = user.Boxes()[0];
  EXPECT_EQ(question.m_text, Text(SystemTexts::kPageCreatedOpen));
  EXPECT_EQ(question.m_caption, Text(SystemTexts::kCaptionNotice));
  EXPECT_EQ(question.m_buttons, QStringList({Text(SystemTexts::kButtonYes), Text(SystemTexts::kButtonNo)}));
  EXPECT_EQ(question.m_icon, QMessageBox::NoIcon);

  const QByteArray page = Read(m_savePath);
  EXPECT_TRUE(page.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n"));
  EXPECT_TRUE(page.contains("<TITLE>My files</TITLE>\r\n"));
  EXPECT_EQ(page.count("<IMG src=\"../../photos/photo"), kPhotoCount);
  EXPECT_TRUE(page.endsWith("</BODY>\r\n</HTML>\r\n"));

  // The window's own steps give the same page, also on paths typed relative
  // to the current folder: their links lead from where the page is written.
  const QString previousFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QFile::decodeName(m_folder.PathOf("web"))));
  const QByteArray built = dlg.BuildPage("./new//page.htm", "My files", 0, 0, 1, 1, 1);
  QString reason;
  const int written = dlg.WritePage("new/copy.htm", built, &reason);
  ASSERT_TRUE(QDir::setCurrent(previousFolder));
  EXPECT_EQ(built, page);
  EXPECT_EQ(written, 1) << reason.toStdString();
  EXPECT_EQ(Read(QFile::decodeName(m_folder.PathOf("web/new/copy.htm"))), page);

#ifdef PEMTAR_CLI
  // The command line, on the settings the dialog stored, writes the same page.
  const QString cliPath = QFile::decodeName(m_folder.PathOf("web/new/cli.htm"));
  QProcess cli;
  cli.start(QStringLiteral(PEMTAR_CLI),
            {QStringLiteral("-q"), QStringLiteral("-o"), cliPath, QFile::decodeName(m_photos)});
  ASSERT_TRUE(cli.waitForFinished(30000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(Read(cliPath), page);
#endif
}

// A cancel while building still writes the shorter page and asks to open
// it; a cancel while writing makes nothing, so nothing is offered and the
// previous page stays.
TEST_F(CreatePageTest, CancelWhileBuildingOrWriting) {
  const QByteArray previous = "<HTML>the previous page</HTML>\r\n";
  struct SRow {
    const char* m_name;
    bool m_bCancelBuilding;
    QStringList m_boxes;
  };
  const SRow rows[] = {
      {"building", true, {Text(SystemTexts::kStopped), Text(SystemTexts::kPageCreatedOpen)}},
      {"writing", false, {Text(SystemTexts::kStopped)}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    m_folder.WriteFile("web/new/page.htm", previous);
    CPemtarDlg dlg;
    dlg.show();
    DropPaths(&dlg, {m_photos});

    CScriptedUser user;
    // A long title keeps even the shortened page above one chunk, so the
    // writer's window lets events through too.
    FillSettings(user, m_savePath, QString(1500, QLatin1Char('t')));
    SeeProgress(user, dlg, row.m_bCancelBuilding);
    if (row.m_bCancelBuilding) user.AnswerBox(QStringLiteral("OK"));
    SeeProgress(user, dlg, !row.m_bCancelBuilding);
    if (row.m_bCancelBuilding)
      user.AnswerBox(Text(SystemTexts::kButtonNo));
    else
      user.AnswerBox(QStringLiteral("OK"));
    QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

    EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(';').toStdString();
    QStringList shown;
    for (const CScriptedUser::SSeenBox& box : user.Boxes()) shown.push_back(box.m_text);
    EXPECT_EQ(shown, row.m_boxes);
    ASSERT_FALSE(user.Boxes().empty());
    EXPECT_EQ(user.Boxes()[0].m_caption, Text(SystemTexts::kCaptionNotice));
    EXPECT_EQ(user.Boxes()[0].m_buttons, QStringList({QStringLiteral("OK")}));
    const QByteArray page = Read(m_savePath);
    if (row.m_bCancelBuilding) {
      EXPECT_EQ(page.count("<TABLE"), 1);
      EXPECT_TRUE(page.endsWith("</BODY>\r\n</HTML>\r\n"));
    } else {
      EXPECT_EQ(page, previous);
    }
    EXPECT_EQ(QDir(QFile::decodeName(m_folder.PathOf("web/new")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("page.htm")});
    EXPECT_TRUE(dlg.isEnabled());
  }
}

// The answer to the open question decides whether the page is handed on,
// and by its full path.
TEST_F(CreatePageTest, YesOpensTheWrittenPageAndNoDoesNot) {
  struct CRecordingOpener : IDesktopOpener {
    void Open(const QByteArray& fullPath) override { m_opened.push_back(fullPath); }
    std::vector<QByteArray> m_opened;
  };
  for (const bool bYes : {true, false}) {
    SCOPED_TRACE(bYes ? "yes" : "no");
    CRecordingOpener opener;
    CPemtarDlg dlg;
    dlg.UseOpener(&opener);
    dlg.show();
    DropPaths(&dlg, {m_photos});
    CScriptedUser user;
    FillSettings(user, m_savePath);
    user.AnswerBox(Text(bYes ? SystemTexts::kButtonYes : SystemTexts::kButtonNo));
    QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

    EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(';').toStdString();
    EXPECT_EQ(opener.m_opened,
              bYes ? std::vector<QByteArray>{QFile::encodeName(m_savePath)} : std::vector<QByteArray>{});
  }
}

// はい hands the page to xdg-open; when that fails, the window says so
// rather than doing nothing.
TEST_F(CreatePageTest, AFailedOpenIsReportedWithItsReason) {
  const QByteArray bin = m_folder.MakeFolder("bin");
  m_folder.WriteFile("bin/xdg-open", "#!/bin/sh\nexit 4\n");
  ASSERT_EQ(::chmod(m_folder.PathOf("bin/xdg-open").constData(), 0700), 0);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin + ':' + path);
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_photos});
  CScriptedUser user;
  FillSettings(user, m_savePath);
  user.AnswerBox(Text(SystemTexts::kButtonYes));
  user.AnswerBox(QStringLiteral("OK"));
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);
  // xdg-open is watched from the event loop, after the command has ended.
  QTRY_COMPARE_WITH_TIMEOUT(user.Boxes().size(), size_t(2), 10000);
  qputenv("PATH", path);

  EXPECT_EQ(user.Boxes()[1].m_caption, Text(SystemTexts::kCaptionError3));
  EXPECT_EQ(user.Boxes()[1].m_text, QStringLiteral("ページは書き込みました。ブラウザで開けませんでした。\n"
                                                    "ブラウザを開くプログラムがエラーで終了しました。\n") +
                                        m_savePath);
  EXPECT_EQ(user.Boxes()[1].m_buttons, QStringList{QStringLiteral("OK")});
}

// A named pipe as the save path waits for a reader. The window goes on
// taking events meanwhile, and Cancel ends the wait at once: the pipe gets
// nothing, and no open question follows.
TEST_F(CreatePageTest, APipeAsTheSavePathLeavesTheWindowResponsiveAndCancelEndsTheWait) {
  const QByteArray pipe = m_folder.PathOf("page.fifo");
  ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
  // Should the window's thread block in the open, this reader frees it, and
  // the test fails instead of hanging.
  std::atomic<bool> bDone{false};
  std::thread rescue([&] {
    for (int i = 0; i < 300 && !bDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (bDone) return;
    const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (fd >= 0) ::close(fd);
  });

  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_photos});
  CScriptedUser user;
  FillSettings(user, QFile::decodeName(pipe));
  // The page is opened before it is built, so the wait's is the first
  // progress window.
  bool bTimerRan = false;
  user.OnWindow<CTaskProgressDlg>(QStringLiteral("the wait's window"), [&](CTaskProgressDlg* shown) {
    // Only a window whose thread takes events runs this timer, and the wait
    // has long begun when it does.
    QTimer::singleShot(600, shown, [&bTimerRan, shown] {
      bTimerRan = true;
      shown->CancelButton()->click();
    });
  });
  user.AnswerBox(QStringLiteral("OK"));
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);
  bDone = true;
  rescue.join();

  EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(';').toStdString();
  EXPECT_TRUE(bTimerRan);
  QStringList shown;
  for (const CScriptedUser::SSeenBox& box : user.Boxes()) shown.push_back(box.m_text);
  EXPECT_EQ(shown, QStringList{Text(SystemTexts::kStopped)});
  EXPECT_TRUE(dlg.isEnabled());
  struct stat status;
  ASSERT_EQ(::stat(pipe.constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  // None wrote into the pipe, and the abandoned open lets go of it: the open
  // the cancel freed ends on its own thread, so it may take a moment.
  const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char byte = 0;
  ssize_t got = ::read(reader, &byte, 1);
  for (int i = 0; i < 500 && got < 0 && errno == EAGAIN; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = ::read(reader, &byte, 1);
  }
  EXPECT_EQ(got, 0);
  ::close(reader);
}

// The window hands the job the real thumbnail maker: a ticked box gives a
// thumbnail made under the building's progress window.
TEST_F(CreatePageTest, TheThumbnailBoxMakesThumbnailsUnderTheBuildingsWindow) {
  QImage photo(900, 600, QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  ASSERT_TRUE(photo.save(QFile::decodeName(m_folder.PathOf("photos/real.jpg")), "JPEG"));
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_photos});

  CScriptedUser user;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"), [this](CHtmlSettingsDlg* shown) {
    QTest::keyClicks(shown->Controls().m_editPath, m_savePath);
    shown->Controls().m_checkThumbnail->click();
    CScriptedUser::ClickLater(shown->Controls().m_buttonRun);
  });
  SeeProgress(user, dlg, false);
  SeeProgress(user, dlg, false);
  user.AnswerBox(Text(SystemTexts::kButtonNo));
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

  EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(';').toStdString();
  EXPECT_EQ(m_progress.size(), 2u);
  const QByteArray page = Read(m_savePath);
  EXPECT_EQ(page.count("<IMG src=\"page_files/"), 1) << page.constData();
  EXPECT_TRUE(page.contains(R"(width="320" height="213" border="0" alt="" loading="lazy"></A>)"));
  EXPECT_EQ(page.count("<IMG src=\"../../photos/photo"), kPhotoCount);
  EXPECT_EQ(QDir(QFile::decodeName(m_folder.PathOf("web/new/page_files")))
                .entryList({QStringLiteral("*_320x213.jpg")}, QDir::Files)
                .size(),
            1);
}

TEST_F(CreatePageTest, CancelInTheSettingsDialogDoesNothing) {
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_photos});

  CScriptedUser user;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"), [this](CHtmlSettingsDlg* shown) {
    QTest::keyClicks(shown->Controls().m_editPath, m_savePath);
    CScriptedUser::ClickLater(shown->Controls().m_buttonCancel);
  });
  user.OnWindow<CTaskProgressDlg>(QStringLiteral("no progress window"), [](CTaskProgressDlg*) {});
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

  EXPECT_EQ(user.Pending(), QStringList({QStringLiteral("no progress window")}));
  EXPECT_TRUE(user.Boxes().empty());
  EXPECT_FALSE(QDir(QFile::decodeName(m_folder.PathOf("web"))).exists());
  EXPECT_FALSE(StoredValue("m_sPath").isValid());
}

TEST_F(CreatePageTest, AnEmptyListWritesHeadAndFootAndAsks) {
  CPemtarDlg dlg;
  dlg.show();
  CScriptedUser user;
  FillSettings(user, m_savePath, QStringLiteral("empty"));
  user.AnswerBox(Text(SystemTexts::kButtonNo));
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

  EXPECT_TRUE(user.Pending().isEmpty());
  const QByteArray page = Read(m_savePath);
  EXPECT_EQ(page.count("\r\n"), 8);
  EXPECT_TRUE(page.contains("<BODY></BODY>\r\n"));
}

TEST_F(CreatePageTest, AFailedWriteShowsTheReasonAndKeepsTheSettings) {
  CPemtarDlg dlg;
  dlg.show();
  DropPaths(&dlg, {m_photos});
  const QString folderPath = QFile::decodeName(m_photos);

  CScriptedUser user;
  FillSettings(user, folderPath, QStringLiteral("kept"));
  user.AnswerBox(QStringLiteral("OK"));
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);

  EXPECT_TRUE(user.Pending().isEmpty()) << user.Pending().join(';').toStdString();
  ASSERT_EQ(user.Boxes().size(), 1u);
  const QStringList lines = user.Boxes()[0].m_text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], Text(SystemTexts::kWriteFailed));
  // The path it could not write, then the system's reason.
  EXPECT_TRUE(lines[1].startsWith(folderPath + QStringLiteral(": "))) << lines[1].toStdString();
  EXPECT_GT(lines[1].size(), folderPath.size() + 2);
  EXPECT_EQ(user.Boxes()[0].m_caption, Text(SystemTexts::kCaptionError3));
  EXPECT_TRUE(dlg.isEnabled());
  EXPECT_EQ(dlg.FileList().size(), static_cast<size_t>(kPhotoCount));
  EXPECT_TRUE(QFileInfo(folderPath).isDir());

  // The next Create starts from what was just entered.
  QString shownPath;
  QString shownTitle;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog again"), [&](CHtmlSettingsDlg* shown) {
    shownPath = shown->Controls().m_editPath->text();
    shownTitle = shown->Controls().m_editTitle->text();
    CScriptedUser::ClickLater(shown->Controls().m_buttonCancel);
  });
  QTest::mouseClick(dlg.Controls().m_buttonCreate, Qt::LeftButton);
  EXPECT_EQ(shownPath, folderPath);
  EXPECT_EQ(shownTitle, QStringLiteral("kept"));
}

}  // namespace
