/*
 * Walks /proc once and keeps the pids whose stat line carries the wanted name and whose parent is
 * this process.
 */
#include "ChildProcesses.h"

#include <dirent.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstdlib>

std::vector<pid_t> ChildrenNamed(const char* command) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  const QByteArray named = "(" + QByteArray(command).left(15) + ")";
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // The name may itself hold spaces or brackets, so fields are counted from the last ')':
    // after[0] is the state and after[1] the parent.
    const QByteArray line = stat.readAll();
    // pid (comm) state ppid ...
    const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (line.contains(named) && after.size() > 1 && after[1].toInt() == getpid()) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}
