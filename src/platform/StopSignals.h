#pragma once

#include <QByteArray>

// SIGINT, SIGTERM and SIGHUP end the program at once, wherever it is: the
// page being written is abandoned, its hidden temporary file removed with
// the companion folder's unfinished files, and the program then ends by the
// same signal, so the shell that ran it sees the usual status (128 + the
// signal) and a script stops as it would for any program. SIGKILL cannot be caught, and ends the program without this.
class CStopSignals {
 public:
  // `interruptLine` is written to standard error for SIGINT (Ctrl-C) before
  // the program ends; nothing is written when it is empty.
  static void Install(const QByteArray& interruptLine = QByteArray());

  // While held, a stop signal waits: files that must all be put in place
  // together are, and the signal then ends the program when Release is
  // called. Holds do not nest.
  static void Hold();
  static void Release();

  // Once what the job was for is in place, a stop signal only cuts short
  // what is left (tidying up): the unfinished files go as ever, and the
  // program ends with status 0 and no line, as a job that is done.
  static void SetDone(bool bDone);

  // While a long-running command waits for work, a stop signal is written
  // as one byte (the signal's number) to `fd` instead, and the command ends
  // by itself once it has seen it; -1 goes back to ending at once.
  static void DivertTo(int fd);
};

// Keeps the job done, for stop signals, from SetDone to its end; with
// `bStays`, to the program's end.
class CStopSignalsDone {
 public:
  explicit CStopSignalsDone(bool bStays = false) : m_bStays(bStays) {}
  ~CStopSignalsDone() {
    if (!m_bStays) CStopSignals::SetDone(false);
  }
  CStopSignalsDone(const CStopSignalsDone&) = delete;
  CStopSignalsDone& operator=(const CStopSignalsDone&) = delete;
  void SetDone() { CStopSignals::SetDone(true); }

 private:
  bool m_bStays;
};

// Holds the stop signals for its lifetime.
class CStopSignalHold {
 public:
  CStopSignalHold() { CStopSignals::Hold(); }
  ~CStopSignalHold() { CStopSignals::Release(); }
  CStopSignalHold(const CStopSignalHold&) = delete;
  CStopSignalHold& operator=(const CStopSignalHold&) = delete;
};
