#pragma once

#include <QObject>

// Counts the automation objects that keep the program alive. The program
// decides what the last unlock means; the lock only says when it happens.
class CAppLock : public QObject {
  Q_OBJECT

 public:
  void Lock() { ++m_nLocks; }
  void Unlock();
  int Count() const { return m_nLocks; }

 signals:
  void AllUnlocked();

 private:
  int m_nLocks = 0;
};
