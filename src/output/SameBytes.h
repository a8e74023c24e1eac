#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "page/PageSink.h"

// Holds what is handed to it against a file already on the disk, a part at
// a time, so a page built again can be found to be the page standing
// without either being held whole. A difference, a short file or a failed
// read makes it refuse the next part.
class CSameBytes : public IPageSink {
 public:
  // Takes `fd`, open for reading at its start, and closes it; -1 differs
  // from everything.
  explicit CSameBytes(int fd = -1) : m_fd(fd) {}
  ~CSameBytes() override { Close(); }
  CSameBytes(const CSameBytes&) = delete;
  CSameBytes& operator=(const CSameBytes&) = delete;

  void Reset(int fd);
  bool Take(const char* data, qsizetype length) override;
  bool Take(const QByteArray& data) { return Take(data.constData(), data.size()); }
  // True once all the file was taken, and nothing else; then closes it.
  bool End();
  bool Differs() const { return m_bDiffers; }

 private:
  void Close();

  int m_fd;
  bool m_bDiffers = false;
};
