#include "ui/FileListModel.h"

#include <QFile>
#include <QStringList>

namespace {

// A tooltip does not wrap a plain text, so a long path would run off the
// screen and hide its file name. Lines of this many characters at most,
// broken after a separator where one is near.
constexpr int kToolTipLine = 80;

QString ToolTipOf(const QString& path) {
  QStringList lines;
  int start = 0;
  while (path.size() - start > kToolTipLine) {
    int end = path.lastIndexOf(QLatin1Char('/'), start + kToolTipLine - 1) + 1;
    if (end <= start + kToolTipLine / 2) end = start + kToolTipLine;
    lines.push_back(path.mid(start, end - start).toHtmlEscaped());
    start = end;
  }
  lines.push_back(path.mid(start).toHtmlEscaped());
  // As rich text, so that a "<" in a name shows as itself.
  return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

}  // namespace

int CFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const QByteArray entry = m_entries.Shared(static_cast<size_t>(index.row()));
  if (role == Qt::DisplayRole) return QFile::decodeName(entry);
  if (role == Qt::ToolTipRole) return ToolTipOf(QFile::decodeName(entry));
  // A copy: the variant may outlive the list as it stands.
  if (role == kEntryRole) return QByteArray(entry.constData(), entry.size());
  return QVariant();
}

void CFileListModel::Append(const CFileList& entries) {
  if (entries.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(entries.size()) - 1);
  m_entries.Append(entries);
  endInsertRows();
}

void CFileListModel::Clear() {
  if (m_entries.empty()) return;
  beginResetModel();
  m_entries.Clear();
  endResetModel();
}
