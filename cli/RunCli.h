#pragma once

#include <unistd.h>

#include <QByteArray>
#include <vector>

// Where the command line writes: the file list, the path written, the help
// and the page given as "-" on the output; messages and the progress bar on
// the error side, the bar only where that is a terminal.
class ICliConsole {
 public:
  virtual ~ICliConsole() = default;
  virtual int OutputFd() const = 0;
  virtual int ErrorFd() const = 0;
};

// The process's own standard output and standard error.
class CProcessConsole : public ICliConsole {
 public:
  int OutputFd() const override { return STDOUT_FILENO; }
  int ErrorFd() const override { return STDERR_FILENO; }
};

// The command line, from its arguments (the program's name first) to its
// exit status. The process around it is set up already: its application
// object made, a file-size limit's signal ignored, stop signals handled.
int RunCli(const std::vector<QByteArray>& arguments, ICliConsole& console);
