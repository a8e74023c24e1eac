/*
 * Names, compares and writes the three files a page's viewer needs in the companion folder. The
 * style sheet and script are compiled into the program and named by a hash of their text, so a
 * listed name is enough to reuse them. The data file has a random key, or a name given to Restart,
 * as its text is not known when HeadLines needs the name. Write and IsStanding use that text as it
 * stands, so they belong after the build.
 */
#include "output/ViewerFiles.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <vector>

#include "media/CompanionFolder.h"
#include "media/PageMedia.h"
#include "output/SameBytes.h"
#include "page/PageSettings.h"
#include "platform/DescriptorIo.h"
#include "platform/SystemReason.h"

namespace {

QByteArray Resource(const char* name) {
  QFile file(QString::fromLatin1(name));
  // Compiled into the program, so only a broken build lacks it.
  if (!file.open(QIODevice::ReadOnly)) qFatal("the viewer's %s is missing from the program", name);
  return file.readAll();
}

// Equal content gives an equal key, which is what lets Write skip a file whose name is listed. The
// 16-byte digest becomes 32 hex digits.
QByteArray ContentKey(const QByteArray& content) {
  return QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
}

// Four random 32-bit words make 16 bytes, so 32 hex digits, the same length as a content key.
QByteArray FreshKey() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

bool WriteNew(CCompanionFolder& folder, const QByteArray& name, const QByteArray& content, QString* reason) {
  CNewFile file(folder, name);
  QString failure;
  // errno is read straight after the failed write, before another call can change it. A file that
  // did not open goes on to Publish, which supplies the failure text.
  if (file.IsOpen() && !WriteAll(file.Fd(), content))
    failure = SystemReason(errno);
  else if (file.Publish(name, &failure)) return true;
  if (reason) *reason = folder.ReasonAt(failure);
  return false;
}

}  // namespace

const QByteArray& CViewerFiles::StyleSheet() {
  static const QByteArray text = Resource(":/viewer/viewer.css");
  return text;
}

const QByteArray& CViewerFiles::Script() {
  static const QByteArray text = Resource(":/viewer/viewer.js");
  return text;
}

CViewerFiles::CViewerFiles(const QByteArray& savePath, const SPageSettings& settings, const ILocalTime& localTime,
                           ECodePage codePage)
    : m_folderPath(CCompanionFolder::FolderFor(savePath)),
      m_styleName(CCompanionFolder::DerivedName(ContentKey(StyleSheet()), "css")),
      m_scriptName(CCompanionFolder::DerivedName(ContentKey(Script()), "js")),
      m_dataName(CCompanionFolder::DerivedName(FreshKey(), "js")),
      m_bAbsolute(settings.m_nPath == 1),
      m_codePage(codePage),
      m_settings(settings),
      m_localTime(localTime),
      m_data(std::make_unique<CViewerData>(m_folderPath + '/' + m_dataName, settings, localTime,
                                           PerPageOf(settings))) {}

// The old data object is destroyed with its entries, so a reference taken from Data() earlier must
// not be used again, and head lines made before this may name another data file.
void CViewerFiles::Restart(const QByteArray& dataName) {
  m_dataName = dataName.isEmpty() ? CCompanionFolder::DerivedName(FreshKey(), "js") : dataName;
  m_data = std::make_unique<CViewerData>(m_folderPath + '/' + m_dataName, m_settings, m_localTime,
                                         PerPageOf(m_settings));
}

// The set is walked in byte order and the first match wins. The script is a js file with no width
// too, so its name has to be passed over.
QByteArray CViewerFiles::DataNameIn(const std::set<QByteArray>& listed) const {
  for (const QByteArray& name : listed) {
    SDerivedName parts;
    if (name != m_scriptName && CCompanionFolder::ParseDerivedName(name, &parts) && parts.m_suffix == "js" &&
        parts.m_nWidth == 0)
      return name;
  }
  return QByteArray();
}

bool CViewerFiles::IsStanding(CCompanionFolder& folder, std::set<QByteArray>* used) const {
  for (const QByteArray* name : {&m_styleName, &m_scriptName}) {
    const int fd = folder.OpenOwnFile(*name);
    if (fd < 0) return false;
    close(fd);
  }
  // The descriptor belongs to `data` from here, and a negative one counts as a difference. End is
  // needed as well as Take, or a longer file with the same beginning would pass.
  CSameBytes data(folder.OpenOwnFile(m_dataName));
  if (!data.Take(m_data->Text()) || !data.End()) return false;
  used->insert(m_styleName);
  used->insert(m_scriptName);
  used->insert(m_dataName);
  return true;
}

QByteArray CViewerFiles::HeadLines(const QByteArray& pagePath) const {
  return CViewerData::HeadLines(m_codePage, pagePath, m_bAbsolute, m_folderPath + '/' + m_styleName,
                                m_folderPath + '/' + m_dataName, m_folderPath + '/' + m_scriptName, m_settings);
}

bool CViewerFiles::Write(CCompanionFolder& folder, std::set<QByteArray>* used, QString* reason) {
  // A file of the name is the same text: it was named after it.
  std::vector<QByteArray> listed;
  folder.ListDerived(&listed);
  const auto listedHas = [&](const QByteArray& name) {
    for (const QByteArray& other : listed)
      if (other == name) return true;
    return false;
  };
  if (!listedHas(m_styleName) && !WriteNew(folder, m_styleName, StyleSheet(), reason)) return false;
  if (!listedHas(m_scriptName) && !WriteNew(folder, m_scriptName, Script(), reason)) return false;
  // This name does not come from the text, so finding it listed would prove nothing about the
  // content; it is written without that check.
  if (!WriteNew(folder, m_dataName, m_data->Text(), reason)) return false;
  used->insert(m_styleName);
  used->insert(m_scriptName);
  used->insert(m_dataName);
  return true;
}

bool CViewerFiles::WriteFor(CPageMedia& media, QString* reason) {
  // The media's folder may already be ready, and held, for its steps.
  if (!media.PrepareFolder(reason)) return false;
  std::set<QByteArray> names;
  if (!Write(media.Folder(), &names, reason)) return false;
  // Reached only with all three files in place, so a failure leaves the media no names to keep.
  media.KeepAlso(names);
  return true;
}
