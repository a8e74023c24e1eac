/*
 * Runs the controller script as a child process and talks to it over pipes, one command line out
 * and one answer line back, blocking the calling thread and reporting silence as a test failure.
 */
#include "Controller.h"

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 30000;

}  // namespace

CController::CController() {
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.start(QStringLiteral(PEMTAR_PYTHON3), {QStringLiteral(PEMTAR_CONTROLLER)});
  if (!m_process.waitForStarted(kWaitMs)) ADD_FAILURE() << "no controller: " << m_process.errorString().toStdString();
}

CController::~CController() { Leave(); }

QString CController::Ask(const QString& command) {
  m_process.write((command + QLatin1Char('\n')).toUtf8());
  m_process.waitForBytesWritten(kWaitMs);
  // An answer may arrive in pieces, so this reads on until a whole line is there; the time limit
  // starts again with each piece.
  while (!m_process.canReadLine()) {
    if (!m_process.waitForReadyRead(kWaitMs)) {
      ADD_FAILURE() << "the controller did not answer " << command.toStdString();
      return QString();
    }
  }
  return QString::fromUtf8(m_process.readLine()).trimmed();
}

void CController::Leave() {
  if (m_process.state() == QProcess::NotRunning) return;
  // The end of its input is the controller's cue to finish; it is killed only if it outlasts the
  // wait.
  m_process.closeWriteChannel();
  if (!m_process.waitForFinished(kWaitMs)) {
    m_process.kill();
    m_process.waitForFinished();
  }
}
