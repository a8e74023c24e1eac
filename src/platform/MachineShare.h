#pragma once

// What the machine can give a job's threads at the moment: the CPUs this
// process may run on and how busy the whole machine is.
struct SMachineShare {
  unsigned m_allowedCpus = 1;  // the process's own, from its affinity
  unsigned m_onlineCpus = 1;   // the machine's
  double m_load = 0;           // threads that want a CPU, besides the caller
};

// One job's threads on the machine: how many of up to `wanted`, the
// caller's own thread counted, the machine has room for.
class CMachineShare {
 public:
  // Never more threads than cores left free on the CPUs the process may
  // use, the load taken as spread over every CPU of the machine; always
  // one, the caller's own, when there is one core free or none.
  static unsigned ThreadsFor(const SMachineShare& share, unsigned wanted);
  // This machine's share now: sched_getaffinity, and the greater of the
  // last minute's load average and the threads that want a CPU this very
  // moment, so loops just begun count as well as a long build.
  static SMachineShare Now();
  static unsigned ThreadsNow(unsigned wanted) { return ThreadsFor(Now(), wanted); }
};
