#pragma once

#include <QByteArray>
#include <vector>

class CPemtarDlg;
class QTranslator;

// The program's start: reads the command line, runs the main window modally,
// and ends when it ends.
class CPemtarApp {
 public:
  // `argv` as left by QApplication, which takes out the toolkit's own options.
  CPemtarApp(int argc, char** argv);

  // Always 0: how the main window ended does not change the exit status.
  int InitInstance();

  // The automation switches -Embedding and -Automation, also written with "/"
  // and in any case. They are never taken for paths.
  bool RunEmbedded() const { return m_bRunEmbedded; }
  bool RunAutomated() const { return m_bRunAutomated; }
  // --help and --version: print and end before any window opens.
  bool ShowHelp() const { return m_bShowHelp; }
  bool ShowVersion() const { return m_bShowVersion; }
  // The first argument before "--" that begins with "-" and is neither ours
  // nor the toolkit's; empty when there is none.
  const QByteArray& UnknownOption() const { return m_unknownOption; }
  // Every other argument, as its bytes, and every argument after "--": taken
  // as one drop once the main window is open, as a file manager's "open
  // with" passes them.
  const std::vector<QByteArray>& DroppedPaths() const { return m_droppedPaths; }

  // The main window while it runs, for an automation object to link to.
  CPemtarDlg* MainWindow() const { return m_pMainWnd; }

  static bool IsSwitch(const QByteArray& argument, const char* name);
  // How many of the arguments, the program's name included, come before a
  // "--": only those are the toolkit's to take options from.
  static int ToolkitArgumentCount(int argc, char** argv);
  static QByteArray HelpText();
  static QByteArray VersionText();
  // Qt's own texts (the file dialog's, the edit fields' menus) in Japanese,
  // as every text of the program is, whatever the locale.
  static bool LoadToolkitTexts(QTranslator& translator);

 private:
  void TakeOption(const QByteArray& argument, int* index);

  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  bool m_bShowHelp = false;
  bool m_bShowVersion = false;
  QByteArray m_unknownOption;
  std::vector<QByteArray> m_droppedPaths;
  CPemtarDlg* m_pMainWnd = nullptr;
};
