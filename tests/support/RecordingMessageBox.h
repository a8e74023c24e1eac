#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

struct SShownMessage {
  QString m_text;
  QString m_caption;
  EMessageButtons m_buttons;
};

// Records every message and answers from a script. Without a scripted answer
// an OK box answers OK and a question answers No, so no test opens a program.
class CRecordingMessageBox : public IMessageBox {
 public:
  void AnswerNext(int result) { m_answers.push_back(result); }
  // Also notes each message in a shared event log, to check its place among
  // the progress window's calls.
  void LogInto(std::vector<std::string>* events) { m_events = events; }

  int Show(const QString& text, const QString& caption, EMessageButtons buttons) override;

  const std::vector<SShownMessage>& Messages() const { return m_messages; }
  // "caption: text" for each message, for one readable comparison.
  std::vector<std::string> Shown() const;

 private:
  std::vector<SShownMessage> m_messages;
  std::deque<int> m_answers;
  std::vector<std::string>* m_events = nullptr;
};
