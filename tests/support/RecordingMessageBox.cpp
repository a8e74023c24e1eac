/*
 * Stores each message before looking for an answer, then takes the oldest scripted one; with none
 * left, the button set decides between No and OK. A shared log, when set, gets the same text
 * behind "box ".
 */
#include "RecordingMessageBox.h"

int CRecordingMessageBox::Show(const QString& text, const QString& caption, EMessageButtons buttons) {
  m_messages.push_back({text, caption, buttons});
  if (m_events) m_events->push_back("box " + caption.toStdString() + ": " + text.toStdString());
  if (!m_answers.empty()) {
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  return buttons == EMessageButtons::YesNo ? kResultNo : kResultOk;
}

std::vector<std::string> CRecordingMessageBox::Shown() const {
  std::vector<std::string> shown;
  for (const SShownMessage& message : m_messages) {
    shown.push_back(message.m_caption.toStdString() + ": " + message.m_text.toStdString());
  }
  return shown;
}
