#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "output/PageJob.h"
#include "selection/ExtensionFilter.h"
#include "selection/MainChoices.h"
#include "ui/AddFilesChooser.h"
#include "ui/DataExchange.h"
#include "ui/PemtarDlgLayout.h"
#include "ui/QtMessageBox.h"
#include "ui/TaskProgressFactory.h"
#include "ui/WindowOpener.h"

class CFileListModel;
class IFileSystem;
class IStatusReaderFactory;

// The main window: the type boxes and the other field that make the filter,
// the file list that drops fill, Clear, Create and Exit. The choices are read
// from the profile when the window is made and written back when it goes.
class CPemtarDlg : public QDialog {
  Q_OBJECT

 public:
  using ControlValue = CControlValue<SMainChoices, CPemtarDlgLayout>;

  explicit CPemtarDlg(QWidget* parent = nullptr);
  // Scans drops and runs page jobs on `fileSystem`, the statuses read one by
  // one.
  explicit CPemtarDlg(IFileSystem& fileSystem, QWidget* parent = nullptr);
  ~CPemtarDlg() override;

  // One drop of paths as file-system bytes, in the drop's order.
  void OnDropFiles(const std::vector<QByteArray>& droppedPaths);
  void OnCreatePage();
  void RefreshFilter();
  int SplitExtensionTable();
  int AcceptsExtension(QByteArray extension) const;
  // The job's building and writing, one at a time.
  QByteArray BuildPage(QByteArray savePath, QByteArray title, int linkStyle, int fileNameStyle, int bSize,
                       int bCreateDay, int bRenewalDay);
  int WritePage(QByteArray savePath, const QByteArray& text, QString* reason);

  const CFileList& FileList() const;
  const SMainChoices& Choices() const { return m_choices; }
  const CPemtarDlgLayout& Controls() const { return *m_controls; }
  // Each stored choice's control, in the order of the data exchange.
  static const std::vector<ControlValue>& Values();

  // Who is handed the page when the user asks to open it; the window's own
  // xdg-open by default.
  void UseOpener(IDesktopOpener* opener) { m_opener = opener ? opener : &m_windowOpener; }

  // While an automation object holds the window, ending it only hides it.
  void SetAutoProxy(QObject* autoProxy) { m_autoProxy = autoProxy; }
  QObject* AutoProxy() const { return m_autoProxy; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnInitDialog();
  // true: controls into members; false: members into controls.
  void UpdateData(bool bSaveAndValidate);
  bool FreeToClose();
  void OnClear();
  void OnPasteFiles();
  void OnAddFiles();
  void OnAddFolder();
  void OnListMenu(const QPoint& at);
  // The list's description for a screen reader: how many entries it holds.
  void DescribeList();
  CPageJob Job(const SMediaMakers& makers = {});

  IFileSystem& m_fileSystem;
  IStatusReaderFactory* m_statusReaders = nullptr;
  std::unique_ptr<CPemtarDlgLayout> m_controls;
  CFileListModel* m_fileList;
  CExtensionFilter m_filter;
  SMainChoices m_choices;
  CQtMessageBox m_messageBox;
  CTaskProgressFactory m_progressFactory;
  CWindowOpener m_windowOpener;
  CAddFilesChooser m_addChooser;
  IDesktopOpener* m_opener = &m_windowOpener;
  QPointer<QObject> m_autoProxy;
};
