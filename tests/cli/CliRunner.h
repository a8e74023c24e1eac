#pragma once

#include <QByteArray>
#include <map>
#include <sys/types.h>
#include <vector>

struct SCliResult {
  int m_nStatus = -1;  // the exit status, or 128 + the signal that ended it
  QByteArray m_out;
  QByteArray m_err;
};

// Runs pemtar-cli as a child process. Arguments are passed as raw bytes, so a
// name that is not valid UTF-8 reaches the program unchanged.
class CCliRunner {
 public:
  // `configHome` and `dataHome` replace the user's XDG folders for the child.
  CCliRunner(const QByteArray& configHome, const QByteArray& dataHome);

  void SetEnvironment(const QByteArray& name, const QByteArray& value);
  void SetWorkingFolder(const QByteArray& folder) { m_workingFolder = folder; }
  // A limit on the size of any file the child writes (RLIMIT_FSIZE), 0 for none.
  void SetFileSizeLimit(qint64 bytes) { m_nFileSizeLimit = bytes; }
  // A limit on the descriptors the child may hold open (RLIMIT_NOFILE), as
  // `ulimit -n` sets it; 0 for the test's own.
  void SetDescriptorLimit(int count) { m_nDescriptorLimit = count; }
  // What the child reads on standard input; by default it reads nothing.
  void SetInput(const QByteArray& input) { m_input = input; }
  // Runs the child in a mount namespace of its own without /proc, as in a
  // chroot or a small container; status 125 when that cannot be set up.
  void SetWithoutProc() { m_bWithoutProc = true; }
  // Runs the child as this user and group, with no further groups.
  void SetUser(uid_t uid, gid_t gid) {
    m_uid = uid;
    m_gid = gid;
    m_bOtherUser = true;
  }

  SCliResult Run(const std::vector<QByteArray>& arguments) const;

  // Starts the child with its standard error on a new pseudo-terminal. The
  // caller reads what it prints from `*terminal` and finishes it with Wait.
  // With `bOutputStopped` the terminal is stopped from the start, so the
  // child waits in the first line it prints.
  pid_t StartOnTerminal(const std::vector<QByteArray>& arguments, int* terminal, int* out,
                        bool bOutputStopped = false) const;
  // Stops or restarts the output of the terminal behind `terminal`, as
  // Ctrl-S and Ctrl-Q do; a write to a stopped terminal waits. Unlike those
  // keys this takes effect before it returns.
  static bool SetOutputStopped(int terminal, bool bStopped);
  // Starts the child with its standard error and output on pipes, read
  // from `*err` and `*out`; finished with Wait.
  pid_t StartWithPipes(const std::vector<QByteArray>& arguments, int* err, int* out) const;
  // Reads `err` and `out` to their ends, then reaps the child.
  static SCliResult Wait(pid_t child, int err, int out);

 private:
  pid_t Start(const std::vector<QByteArray>& arguments, int outFd, int errFd) const;

  std::map<QByteArray, QByteArray> m_environment;
  QByteArray m_workingFolder;
  qint64 m_nFileSizeLimit = 0;
  int m_nDescriptorLimit = 0;
  QByteArray m_input;
  bool m_bWithoutProc = false;
  bool m_bOtherUser = false;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
};
