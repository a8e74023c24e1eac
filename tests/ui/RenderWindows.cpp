// Renders the program's windows to PNG pictures for the README:
//   pemtar-render-windows OUTPUT_FOLDER DROPPED_PATH...
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "platform/SystemTexts.h"
#include "ui/DialogUnits.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"
#include "ui/QtMessageBox.h"
#include "ui/TaskProgressDlg.h"

namespace {

// The offscreen platform draws no frames, so a plain caption bar stands in
// for the window manager's.
bool SaveWithCaption(QWidget* window, const QString& path) {
  // grab() renders the widget itself without any window frame, which is why the bar has to be
  // painted.
  const QPixmap client = window->grab();
  QFont captionFont = CDialogUnits::TemplateFont();
  captionFont.setBold(true);
  const int barHeight = QFontMetrics(captionFont).height() + 8;
  // Leaves a line of one pixel at the left, right and bottom. A client of 400x300 under a bar of
  // 24 gives 402x325; drawn at 1,24 it leaves column 401 and row 324 in the fill colour.
  QImage picture(client.width() + 2, client.height() + barHeight + 1, QImage::Format_RGB32);
  picture.fill(QColor(0x30, 0x40, 0x80));
  QPainter painter(&picture);
  painter.setFont(captionFont);
  painter.setPen(Qt::white);
  painter.drawText(QRect(8, 0, picture.width() - 16, barHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   window->windowTitle());
  painter.drawPixmap(1, barHeight, client);
  // The painter must let go of the image before it is saved.
  painter.end();
  const bool saved = picture.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // The pictures start from a first run, whatever this user has stored.
  QTemporaryDir profileHome;
  // Set before the application and the dialogs exist, so that settings are looked up in the empty
  // folder from the start.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(profileHome.path()));
  QApplication application(argc, argv);
  // Counted after QApplication has taken its own options out of argc and argv, so "-platform
  // offscreen" does not pass for a folder and a path.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER DROPPED_PATH...\n", argv[0]);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(output);
  std::vector<QByteArray> dropped;
  // The paths stay raw bytes, so names that are not valid text in the locale survive.
  for (int i = 2; i < argc; ++i) dropped.emplace_back(argv[i]);

  // A picture that fails clears this but does not stop the others; only the exit code tells.
  bool ok = true;
  CPemtarDlg mainDlg;
  mainDlg.show();
  const CPemtarDlgLayout& c = mainDlg.Controls();
  // The types are chosen before the drop, because dropped files are filtered as they arrive.
  c.m_checkGif->setChecked(true);
  c.m_checkMid->setChecked(true);
  c.m_checkMpg->setChecked(true);
  c.m_editOther->setText(QStringLiteral("bmp,wav"));
  mainDlg.OnDropFiles(dropped);
  // The list lays out, and shows its scroll bars, once the events of the
  // drop have run.
  QEventLoop settle;
  // The timer ends the local loop after 200 milliseconds; until then the window handles its
  // pending events.
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
  ok &= SaveWithCaption(&mainDlg, output + QStringLiteral("/main-window.png"));

  {
    CHtmlSettingsDlg settingsDlg(&mainDlg);
    settingsDlg.Controls().m_editPath->setText(QStringLiteral("/home/user/web/index.htm"));
    settingsDlg.Controls().m_editTitle->setText(QStringLiteral("My files"));
    settingsDlg.show();
    ok &= SaveWithCaption(&settingsDlg, output + QStringLiteral("/settings-dialog.png"));
  }

  {
    CTaskProgressDlg progress(&mainDlg);
    progress.OpenWindow();
    progress.SetBarRange(0, 100);
    progress.ShowStatus(QString::fromUtf8(SystemTexts::kCreatingPage));
    progress.ShowProgress(40);
    ok &= SaveWithCaption(&progress, output + QStringLiteral("/progress-window.png"));
  }

  // Queued before the question is shown, because Show blocks until it is answered. The timer fires
  // inside the box's own event loop, when the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ok = false;
      return;
    }
    ok &= SaveWithCaption(box, output + QStringLiteral("/open-question.png"));
    // Pressing No ends the box and lets Show return. The button is found by its text, the same one
    // the box was given.
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == QString::fromUtf8(SystemTexts::kButtonNo)) button->click();
    }
  });
  CQtMessageBox question(&mainDlg);
  question.Show(QString::fromUtf8(SystemTexts::kPageCreatedOpen), QString::fromUtf8(SystemTexts::kCaptionNotice),
                EMessageButtons::YesNo);
  // 1 means that a picture could not be written or the question did not appear; 2, returned above,
  // means wrong usage.
  return ok ? 0 : 1;
}
