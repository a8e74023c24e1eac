/*
 * Gathers files into a list and makes a page from them. Drop, paste and the choosers all end in
 * OnDropFiles, which brings the filter up to date and appends what the intake accepts. The ticks
 * and the extension text live in m_choices: loaded at construction, pulled from the controls as
 * they change and stored by the destructor. OnCreatePage asks for the page settings and runs a job
 * over the list's entries.
 */
#include "ui/PemtarDlg.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

#include "facts/WorkerFactsReader.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Profile.h"
#include "platform/StatusReaderFactory.h"
#include "platform/SystemTexts.h"
#include "player/MediaPlayableMaker.h"
#include "selection/DropIntake.h"
#include "thumbnail/WorkerThumbnailMaker.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/FileListDelegate.h"
#include "ui/FileListModel.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/PemtarDlgLayout.h"
#include "ui/UriList.h"

// The delegated constructor runs to its end, OnInitDialog included, before m_statusReaders is set
// here, so nothing in it may count on these readers.
CPemtarDlg::CPemtarDlg(QWidget* parent) : CPemtarDlg(SystemFileSystem(), parent) {
  m_statusReaders = &SystemStatusReaders();
}

CPemtarDlg::CPemtarDlg(IFileSystem& fileSystem, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_fileSystem(fileSystem),
      m_fileList(new CFileListModel(this)),
      m_messageBox(this),
      m_progressFactory(this),
      m_windowOpener(this, m_messageBox) {
  setWindowTitle(QString::fromUtf8(SystemTexts::kMainCaption));
  setFont(CDialogUnits::TemplateFont());
  setAcceptDrops(true);
  m_controls = std::make_unique<CPemtarDlgLayout>(this);
  m_controls->m_listFiles->setModel(m_fileList);
  m_controls->m_listFiles->setItemDelegate(new CFileListDelegate(m_fileList, m_controls->m_listFiles));

  const CProfileStore profile;
  m_choices = LoadMainChoices(profile);

  // The subfolder box is no part of the filter: a click on it only pulls.
  for (const ControlValue& value : Values()) {
    for (QAbstractButton* button : value.Buttons(*m_controls)) {
      if (button == m_controls->m_checkSubAll)
        connect(button, &QAbstractButton::clicked, this, [this] { UpdateData(true); });
      else
        connect(button, &QAbstractButton::clicked, this, &CPemtarDlg::RefreshFilter);
    }
  }
  connect(m_controls->m_editOther, &QLineEdit::textChanged, this, &CPemtarDlg::RefreshFilter);
  connect(m_controls->m_buttonClear, &QPushButton::clicked, this, &CPemtarDlg::OnClear);
  connect(m_controls->m_buttonCreate, &QPushButton::clicked, this, &CPemtarDlg::OnCreatePage);
  // The exit button goes through accept, so it obeys FreeToClose and pulls the controls a last
  // time.
  connect(m_controls->m_buttonExit, &QPushButton::clicked, this, &CPemtarDlg::accept);

  // Files come without a drag too: pasted, or chosen from the list's menu
  // or with Insert. The "other" field keeps its own paste of text.
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  connect(paste, &QShortcut::activated, this, &CPemtarDlg::OnPasteFiles);
  auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
  connect(insert, &QShortcut::activated, this, &CPemtarDlg::OnAddFiles);
  QListView* list = m_controls->m_listFiles;
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, &CPemtarDlg::OnListMenu);
  // Append and Clear are the model's two ways to change, and they signal with these two. Neither
  // signals when there is nothing to add or clear, and then the count is still right.
  connect(m_fileList, &QAbstractItemModel::rowsInserted, this, &CPemtarDlg::DescribeList);
  connect(m_fileList, &QAbstractItemModel::modelReset, this, &CPemtarDlg::DescribeList);
  // Called once by hand, since the empty list has sent no signal yet.
  DescribeList();

  OnInitDialog();
}

// Stores m_choices without reading the controls again; clicks and edits have already been pulled
// into it by then.
CPemtarDlg::~CPemtarDlg() {
  CProfileStore profile;
  StoreMainChoices(m_choices, profile);
  profile.Sync();
}

// The order matters: RefreshFilter starts by pulling the controls, so without the fill before it
// the loaded choices would be overwritten by the controls' initial state.
void CPemtarDlg::OnInitDialog() {
  UpdateData(false);
  setWindowIcon(CAppIcon::Icon());
  RefreshFilter();
}

const std::vector<CPemtarDlg::ControlValue>& CPemtarDlg::Values() {
  using L = CPemtarDlgLayout;
  using S = SMainChoices;
  // A new choice gets its connection and its exchange from one entry here, but a new type control
  // must also join the list in RefreshFilter to be greyed with the others.
  static const std::vector<ControlValue> table = {
      {&S::m_bEx_html, &L::m_checkHtml},       {&S::m_bEx_jpg, &L::m_checkJpg}, {&S::m_bEx_gif, &L::m_checkGif},
      {&S::m_bEx_mid, &L::m_checkMid},         {&S::m_bEx_mp3, &L::m_checkMp3}, {&S::m_sEx_other, &L::m_editOther},
      {&S::m_bFile_SubAll, &L::m_checkSubAll}, {&S::m_bEx_mov, &L::m_checkMov}, {&S::m_bEx_mpg, &L::m_checkMpg},
      {&S::m_bEx_All, &L::m_checkAll},
  };
  return table;
}

void CPemtarDlg::UpdateData(bool bSaveAndValidate) {
  // Filling the edit must not run the filter halfway through the exchange.
  const QSignalBlocker blockEdit(m_controls->m_editOther);
  // Unblocked, filling m_editOther, the sixth entry, would run RefreshFilter at once, and its pull
  // would overwrite the four later entries in m_choices with what their controls held before.
  ExchangeData(Values(), *m_controls, &m_choices, bSaveAndValidate);
}

// Takes the controls' state into m_choices, hands that to the filter, then lets the filter decide
// whether the type controls are usable.
void CPemtarDlg::RefreshFilter() {
  UpdateData(true);
  m_filter.RefreshFilter(m_choices);
  const bool enabled = m_filter.TypeControlsEnabled();
  const CPemtarDlgLayout& c = *m_controls;
  // m_checkAll and m_checkSubAll are left out, so they stay usable while these are greyed.
  for (QWidget* control : std::initializer_list<QWidget*>{c.m_checkHtml, c.m_checkJpg, c.m_checkGif, c.m_checkMid,
                                                          c.m_checkMp3, c.m_checkMov, c.m_checkMpg, c.m_editOther}) {
    control->setEnabled(enabled);
  }
}

int CPemtarDlg::SplitExtensionTable() { return m_filter.SplitExtensionTable(m_messageBox); }

int CPemtarDlg::AcceptsExtension(QByteArray extension) const { return m_filter.AcceptsExtension(extension); }

// The filter is refreshed first, so the intake judges by what the controls show now. Results
// gather in a separate list and are appended only on kDropTaken; with any other outcome the shown
// list stays as it was.
void CPemtarDlg::OnDropFiles(const std::vector<QByteArray>& droppedPaths) {
  RefreshFilter();
  CFileList found;
  if (TakeDrop(CFileList(droppedPaths), m_filter, m_choices.m_bFile_SubAll, m_fileSystem, m_messageBox, &found) ==
      kDropTaken)
    m_fileList->Append(found);
}

// Makes a new job at each call, so the code page is taken from the environment as it is then.
CPageJob CPemtarDlg::Job(const SMediaMakers& makers) {
  return CPageJob(m_fileSystem, SystemLocalTime(), m_progressFactory, m_messageBox, CodePageFromEnvironment(),
                  m_statusReaders, makers);
}

void CPemtarDlg::OnCreatePage() {
  // Made before the settings dialog, which needs the missing packages to refuse a ticked player
  // box.
  CMediaPlayableMaker players(CPlayerTools::FindInstalled());
  CHtmlSettingsDlg settingsDlg(this);
  settingsDlg.SetMissingPlayerPackages(players.MissingPackages());
  if (settingsDlg.exec() != QDialog::Accepted) return;
  const SPageSettings settings = settingsDlg.PageSettings();
  // Made only after the settings are confirmed, so cancelling creates neither. The job gets
  // pointers to the makers, so they are declared before it and outlive it.
  CWorkerThumbnailMaker thumbnails;
  CWorkerFactsReader facts;
  CPageJob job = Job(SMediaMakers{&thumbnails, &players, &facts});
  const SPageJobResult written = job.Run(m_fileList->Entries(), settings);
  // The offer to open is made only for a page that was written, and the path opened is the one the
  // job reports.
  if (written.Written() && job.OfferToOpen()) m_opener->Open(written.m_path);
}

// The settings take the link style before the title, unlike the parameters: "/a", "T", 1, 2
// becomes "/a", 1, "T", 2. The path is decoded as a file name, the title as UTF-8.
QByteArray CPemtarDlg::BuildPage(QByteArray savePath, QByteArray title, int linkStyle, int fileNameStyle, int bSize,
                                 int bCreateDay, int bRenewalDay) {
  return Job().BuildPage(m_fileList->Entries(), {QFile::decodeName(savePath), linkStyle, QString::fromUtf8(title),
                                                 fileNameStyle, bSize, bCreateDay, bRenewalDay});
}

int CPemtarDlg::WritePage(QByteArray savePath, const QByteArray& text, QString* reason) {
  return Job().WritePage(savePath, text, reason);
}

// Refers to the model's own list, so a later drop or clear changes what the caller sees.
const CFileList& CPemtarDlg::FileList() const { return m_fileList->Entries(); }

void CPemtarDlg::OnClear() { m_fileList->Clear(); }

// A clipboard without file paths does nothing here, not even a filter refresh.
void CPemtarDlg::OnPasteFiles() {
  const std::vector<QByteArray> paths = CUriList::PathsOf(QGuiApplication::clipboard()->mimeData());
  if (!paths.empty()) OnDropFiles(paths);
}

void CPemtarDlg::OnAddFiles() {
  const std::vector<QByteArray> paths = m_addChooser.ChooseFiles(this);
  if (!paths.empty()) OnDropFiles(paths);
}

void CPemtarDlg::OnAddFolder() {
  const std::vector<QByteArray> paths = m_addChooser.ChooseFolder(this);
  if (!paths.empty()) OnDropFiles(paths);
}

// The view reports the position relative to its viewport, so it is the viewport that maps it to
// the screen. Closing the menu without a choice gives a null action, which matches none of the
// three.
void CPemtarDlg::OnListMenu(const QPoint& at) {
  QMenu menu(this);
  QAction* files = menu.addAction(QString::fromUtf8(SystemTexts::kMenuAddFiles));
  QAction* folder = menu.addAction(QString::fromUtf8(SystemTexts::kMenuAddFolder));
  QAction* paste = menu.addAction(QString::fromUtf8(SystemTexts::kMenuPaste));
  paste->setShortcut(QKeySequence::Paste);
  // This only greys the entry; OnPasteFiles reads the clipboard again, as it may have changed
  // while the menu was open.
  paste->setEnabled(!CUriList::PathsOf(QGuiApplication::clipboard()->mimeData()).empty());
  // The choosers open once the menu has gone.
  QAction* chosen = menu.exec(m_controls->m_listFiles->viewport()->mapToGlobal(at));
  if (chosen == files) OnAddFiles();
  if (chosen == folder) OnAddFolder();
  if (chosen == paste) OnPasteFiles();
}

void CPemtarDlg::DescribeList() {
  m_controls->m_listFiles->setAccessibleDescription(
      QString::fromUtf8(SystemTexts::kListFilesCount).arg(m_fileList->rowCount()));
}

// With m_autoProxy set, the window is only hidden, and the false result makes accept and reject
// return before QDialog's own handling.
bool CPemtarDlg::FreeToClose() {
  if (!m_autoProxy) return true;
  hide();
  return false;
}

void CPemtarDlg::accept() {
  if (!FreeToClose()) return;
  UpdateData(true);
  QDialog::accept();
}

void CPemtarDlg::reject() {
  if (!FreeToClose()) return;
  QDialog::reject();
}

void CPemtarDlg::closeEvent(QCloseEvent* event) {
  // The window system still offers the close box while a page job has the
  // window disabled; the job is running inside this window, so it stays.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // QDialog answers the close of a visible dialog by calling reject, so the close box passes
  // through FreeToClose as well.
  QDialog::closeEvent(event);
}

// A drag without file paths is left unaccepted, and Qt then sends no move or drop events for it.
void CPemtarDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!CUriList::PathsOf(event->mimeData()).empty()) event->acceptProposedAction();
}

// Needs no look at the data, since moves follow only an accepted enter.
void CPemtarDlg::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void CPemtarDlg::dropEvent(QDropEvent* event) {
  const std::vector<QByteArray> paths = CUriList::PathsOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  OnDropFiles(paths);
}
