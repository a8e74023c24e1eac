#pragma once

#include <QProcess>
#include <QString>

// A controller that is not our code: a python3-dbus client that keeps one
// connection to the bus for as long as it runs (controller.py). Make, use and
// end it on one thread.
class CController {
 public:
  CController();
  ~CController();

  // Sends one command and returns its answer line, or an empty text when none
  // comes.
  QString Ask(const QString& command);
  // Ends the controller without releasing anything.
  void Leave();

 private:
  QProcess m_process;
};
