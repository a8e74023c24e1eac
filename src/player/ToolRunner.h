#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <vector>

// Bounds for one run of a tool on untrusted input.
struct SToolLimits {
  qint64 m_nMilliseconds = 60000;  // wall clock, then the tool is killed
  qint64 m_nMemoryBytes = 0;       // address space; 0 for no bound
  qint64 m_nFileBytes = 0;         // largest file the tool may write; 0 for no bound
};

struct SToolResult {
  enum EOutcome { eNotStarted, eExited, eCrashed, eTimedOut, eCancelled };
  int m_nOutcome = eNotStarted;
  int m_nExitCode = -1;
  QByteArray m_output;  // standard output, its first part
  QByteArray m_errors;  // standard error, its last part
  QString m_sStartError;  // for eNotStarted, the system's reason

  bool Succeeded() const { return m_nOutcome == eExited && m_nExitCode == 0; }
  // One line on how the run ended, for a diagnostic.
  QString Describe() const;
};

// Runs a tool in a process of its own, so a decoder that crashes, hangs or
// runs out of memory ends that process only. The tool reads nothing from
// standard input and is killed if this process dies first.
class CToolRunner {
 public:
  // `passedFds` are descriptors of this process (opened close-on-exec, so
  // that tools started by other threads do not inherit them) that this tool
  // alone inherits under the same numbers, as /dev/fd/N. Safe to call from
  // several threads at once.
  static SToolResult Run(const QString& program, const QStringList& arguments, const SToolLimits& limits,
                         const std::vector<int>& passedFds = {}, const std::atomic<bool>* cancel = nullptr);
};
