// Writes a page with its viewer from entries whose facts are given by hand,
// as the media step would give them: the browser's checks of the facts then
// need no decoder. Each ENTRY is PATH;TAKEN;WIDTH;HEIGHT;MILLISECONDS, TAKEN
// as YYYYMMDD; 0, 0, 0 and -1 say nothing.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <vector>

#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "output/ViewerFiles.h"
#include "page/EntryMedia.h"
#include "page/FileList.h"
#include "page/PageBuilder.h"
#include "page/PageSettings.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

namespace {

// True only when the file opened and took every byte. An existing file is replaced, but a missing
// folder is not created.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER ENTRY...\n", argv[0]);
    return 2;
  }
  const QByteArray folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toUtf8();
  const QByteArray savePath = folder + "/index.htm";
  const QByteArray companion = folder + "/index_files";
  // Creates missing parents too, so FOLDER itself need not exist. A failure here shows up as a
  // failed write at the end.
  QDir().mkpath(QString::fromUtf8(companion));

  CFileList fileList;
  // Runs parallel to fileList: the media at an index belongs to the file at that index, so each
  // ENTRY must add to both.
  std::vector<SEntryMedia> media;
  for (int i = 2; i < argc; ++i) {
    // A path with a semicolon in it splits into more than five fields and is refused.
    const QList<QByteArray> fields = QByteArray(argv[i]).split(';');
    if (fields.size() != 5) {
      std::fprintf(stderr, "not PATH;TAKEN;WIDTH;HEIGHT;MILLISECONDS: %s\n", argv[i]);
      return 2;
    }
    fileList.Append(fields[0]);
    SEntryMedia entry;
    // 20210307 splits into 20210307 / 10000 = 2021, 202103 % 100 = 3 and 20210307 % 100 = 7; a
    // plain 0 gives 0 for all three.
    const int taken = fields[1].toInt();
    entry.m_facts.m_nTakenYear = taken / 10000;
    entry.m_facts.m_nTakenMonth = taken / 100 % 100;
    entry.m_facts.m_nTakenDay = taken % 100;
    entry.m_facts.m_nWidth = fields[2].toInt();
    entry.m_facts.m_nHeight = fields[3].toInt();
    // Text that is no number reads as 0, which is a length of nothing; only a negative value such
    // as -1 leaves the duration unknown.
    entry.m_facts.m_nDurationMs = fields[4].toLongLong();
    media.push_back(entry);
  }

  SPageSettings settings;
  settings.m_nFileName = 0;
  settings.m_bSize = 1;
  settings.m_bCreateDay = 0;
  settings.m_bRenewalDay = 0;
  settings.m_bTaken = 1;
  settings.m_bDimensions = 1;
  settings.m_bDuration = 1;
  settings.m_bViewer = 1;

  // Empty of entries until BuildPage runs, since the builder is what fills it through UseFacts.
  // Text() must therefore be taken after BuildPage, and the settings must be the ones the page is
  // built with.
  CViewerData data(companion + "/data.js", settings, SystemLocalTime());
  data.StartPage(savePath);
  CScriptedProgressFactory progress;
  CRecordingMessageBox messageBox;
  CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, messageBox, ECodePage::Utf8);
  builder.UseMedia(&media);
  builder.UseFacts(&data);
  builder.UseHeadLines(CViewerData::HeadLines(ECodePage::Utf8, savePath, false, companion + "/viewer.css",
                                              companion + "/data.js", companion + "/viewer.js", settings));
  const QByteArray page = builder.BuildPage(fileList, savePath, settings);
  // The chain stops at the first failure and the page comes last, so a new page is not written
  // without the files it links to.
  const bool bWritten = WriteFile(QString::fromUtf8(companion + "/viewer.css"), CViewerFiles::StyleSheet()) &&
                        WriteFile(QString::fromUtf8(companion + "/viewer.js"), CViewerFiles::Script()) &&
                        WriteFile(QString::fromUtf8(companion + "/data.js"), data.Text()) &&
                        WriteFile(QString::fromUtf8(savePath), page);
  if (!bWritten) {
    std::fprintf(stderr, "cannot write into %s\n", folder.constData());
    return 1;
  }
  return 0;
}
