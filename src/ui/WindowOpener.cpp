/*
 * Passes a file's path to the desktop's opener and shows a box with the decoded path if that
 * reports a failure.
 */
#include "ui/WindowOpener.h"

#include <QFile>
#include <QString>

#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/SystemTexts.h"

CWindowOpener::CWindowOpener(QObject* owner, IMessageBox& messageBox) : m_owner(owner), m_messageBox(messageBox) {}

void CWindowOpener::Open(const QByteArray& fullPath) {
  const QString path = QFile::decodeName(fullPath);
  IMessageBox& messageBox = m_messageBox;
  // The callback holds the box and its own copy of the path, not this object.
  OpenWithDesktop(fullPath, m_owner, [&messageBox, path](EOpenFailure failure) {
    messageBox.Show(OpenFailedMessage(failure, path), QString::fromUtf8(SystemTexts::kCaptionError3),
                    EMessageButtons::Ok);
  });
}
