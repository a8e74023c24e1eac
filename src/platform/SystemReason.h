#pragma once

#include <QString>

// The system's text for an errno value: the reason that goes with a failure.
QString SystemReason(int error);
// Puts the system's reason for `error` in `*reason`, where one is asked for,
// and returns `failed`, so that a failure is one statement:
// `return Fail(reason, errno);`.
template <typename T = bool>
T Fail(QString* reason, int error, T failed = T()) {
  if (reason) *reason = SystemReason(error);
  return failed;
}
