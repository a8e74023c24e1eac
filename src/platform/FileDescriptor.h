/*
 * Keeps a descriptor with a single owner: a move leaves -1 behind, which means nothing is held, so
 * the source's destructor closes nothing.
 */
#pragma once

#include <unistd.h>

#include <utility>

// Owns one open descriptor and closes it when it goes.
class CFileDescriptor {
 public:
  CFileDescriptor() = default;
  explicit CFileDescriptor(int fd) : m_fd(fd) {}
  ~CFileDescriptor() { Reset(); }
  CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor it holds.
    if (this != &other) {
      Reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  // Gives up ownership without closing.
  int Release() { return std::exchange(m_fd, -1); }
  // Takes ownership of `fd`; by default it ends empty, so calling it again does nothing.
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};
