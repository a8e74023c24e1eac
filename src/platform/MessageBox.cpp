/*
 * Builds fixed notices from the UTF-8 system texts and shows them through the caller's message box
 * with a single Ok button, ignoring the result.
 */
#include "platform/MessageBox.h"

#include <new>

#include "platform/SystemTexts.h"

const char kOutOfMemory[] = "out of memory";

void ShowStopped(IMessageBox& messageBox) {
  messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                  EMessageButtons::Ok);
}

void ShowWriteFailed(IMessageBox& messageBox, const QString& reason) {
  // The text is built inside the try as well, since joining strings allocates.
  try {
    QString text = QString::fromUtf8(SystemTexts::kWriteFailed);
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    messageBox.Show(text, QString::fromUtf8(SystemTexts::kCaptionError3), EMessageButtons::Ok);
  } catch (const std::bad_alloc&) {
  }
}
