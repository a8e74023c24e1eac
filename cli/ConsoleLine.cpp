#include "ConsoleLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/DescriptorIo.h"
#include "platform/MessagePrefix.h"

namespace {

constexpr char kEraseLine[] = "\r\x1b[K";

bool IsDumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// The columns a text takes, wide characters counted as two.
int ColumnsOf(const QString& text) {
  int columns = 0;
  for (const char32_t c : text.toUcs4()) {
    const int width = wcwidth(static_cast<wchar_t>(c));
    // Unknown to the locale: too wide is safe, since the bar is kept well
    // inside the terminal, but too narrow would leave characters behind.
    columns += width >= 0 ? width : (c >= 0x1100 ? 2 : 1);
  }
  return columns;
}

}  // namespace

CConsoleLine::CConsoleLine(int fd) : m_fd(fd), m_bTerminal(isatty(fd) == 1), m_bDumb(IsDumbTerminal()) {}

int CConsoleLine::Columns() const {
  winsize size{};
  if (!m_bTerminal || ioctl(m_fd, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

void CConsoleLine::ShowInPlace(const QString& text) {
  if (m_bDumb) {
    // A dumb terminal knows the carriage return but no erasing: spaces wipe
    // what the shorter line leaves of the last one.
    const int columns = ColumnsOf(text);
    const QByteArray rest(std::max(0, m_nInPlaceColumns - columns), ' ');
    WriteAll(m_fd, '\r' + text.toUtf8() + rest);
    m_nInPlaceColumns = columns;
  } else {
    WriteAll(m_fd, kEraseLine + text.toUtf8());
  }
  m_bInPlace = true;
}

void CConsoleLine::ClearInPlace() {
  if (!m_bInPlace) {
    return;
  }
  if (m_bDumb) {
    WriteAll(m_fd, '\r' + QByteArray(m_nInPlaceColumns, ' ') + '\r');
    m_nInPlaceColumns = 0;
  } else {
    WriteAll(m_fd, kEraseLine);
  }
  m_bInPlace = false;
}

void CConsoleLine::EndInPlace() {
  if (!m_bInPlace) {
    return;
  }
  WriteAll(m_fd, "\n");
  m_bInPlace = false;
  m_nInPlaceColumns = 0;
}

QByteArray CConsoleLine::WipeAhead() const {
  if (!m_bTerminal) {
    return QByteArray();
  }
  if (m_bDumb) {
    return '\r' + QByteArray(std::max(0, Columns() - 1), ' ') + '\r';
  }
  return kEraseLine;
}

void CConsoleLine::PrintLine(const QString& text) {
  ClearInPlace();
  WriteAll(m_fd, text.toUtf8() + '\n');
}

void CConsoleLine::PrintMessage(const QString& text) { PrintLine(Named(text)); }

QString CConsoleLine::Named(const QString& text) {
  return CMessagePrefix::Named(QCoreApplication::applicationName(), text);
}
