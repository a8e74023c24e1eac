#include "platform/MachineShare.h"

#include <sched.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

unsigned CMachineShare::ThreadsFor(const SMachineShare& share, unsigned wanted) {
  const unsigned allowed = std::max(1u, share.m_allowedCpus);
  const unsigned online = std::max(allowed, share.m_onlineCpus);
  const double load = std::isfinite(share.m_load) ? std::max(0.0, share.m_load) : 0.0;
  // The load falls on the process's CPUs in their part of the machine.
  const double busy = load * allowed / online;
  const double free = std::floor(allowed - busy);
  const unsigned room = free < 1 ? 1u : static_cast<unsigned>(free);
  return std::max(1u, std::min(wanted, room));
}

namespace {

unsigned AllowedCpus() {
  // A set as large as the machine's may be: a fixed cpu_set_t holds only
  // 1024 CPUs, and sched_getaffinity fails outright on a larger machine.
  for (size_t cpus = 1024; cpus <= 1u << 20; cpus *= 4) {
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    std::vector<unsigned long> set((bytes + sizeof(unsigned long) - 1) / sizeof(unsigned long));
    if (sched_getaffinity(0, bytes, reinterpret_cast<cpu_set_t*>(set.data())) == 0)
      return static_cast<unsigned>(CPU_COUNT_S(bytes, reinterpret_cast<cpu_set_t*>(set.data())));
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The last minute's load, and the threads that want a CPU now: the fourth
// field's first number, "runnable/all", counts the reader itself.
double MachineLoad() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) {
    double average = 0;
    return getloadavg(&average, 1) == 1 ? average : 0;
  }
  const QList<QByteArray> fields = file.read(256).simplified().split(' ');
  if (fields.size() < 4) return 0;
  const double average = fields[0].toDouble();
  const qsizetype slash = fields[3].indexOf('/');
  const double runnable = slash > 0 ? fields[3].left(slash).toDouble() : 0;
  return std::max(average, runnable - 1);
}

}  // namespace

SMachineShare CMachineShare::Now() {
  SMachineShare share;
  share.m_allowedCpus = AllowedCpus();
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  share.m_onlineCpus = online > 0 ? static_cast<unsigned>(online) : share.m_allowedCpus;
  share.m_load = MachineLoad();
  return share;
}
