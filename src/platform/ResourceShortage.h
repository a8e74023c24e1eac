#pragma once

#include <cerrno>

// Whether a failure with `error` is this process's, not the file's: it ran
// out of descriptors, processes or memory. A file that fails so would get
// what it asks for on a machine with more to spare, so the job fails rather
// than leave it without.
inline bool IsResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN || error == ENOBUFS;
}
