/*
 * Hands out progress windows that write their calls into the factory's one log, each line under
 * the window's number. The windows refer back to the factory, which therefore has to outlive them,
 * since even closing one writes to the log. Polls and positions are counted over all windows
 * together.
 */
#include "ScriptedProgress.h"

#include <QString>

class CScriptedProgressFactory::CWindow : public IProgressWindow {
 public:
  CWindow(CScriptedProgressFactory& factory, int number)
      : m_factory(factory), m_prefix(std::to_string(number) + ":") {
    ++m_factory.m_standing;
  }
  ~CWindow() override {
    --m_factory.m_standing;
    Note("close");
  }

  bool OpenWindow() override {
    Note("open");
    return true;
  }
  void SetBarRange(int low, int high) override {
    Note("range " + std::to_string(low) + " " + std::to_string(high));
  }
  void ShowStatus(const QString& text) override { Note("status " + text.toStdString()); }
  void ShowProgress(int position) override {
    m_factory.m_positions.push_back(position);
    Note("progress " + std::to_string(position));
  }
  bool PollCancel() override {
    // The test is for equality, so just the one chosen poll reports a cancel and later polls go on
    // as before; 0 matches none, as the count is raised first.
    const bool cancel = ++m_factory.m_polls == m_factory.m_cancelAtPoll;
    Note(cancel ? "poll cancel" : "poll");
    return cancel;
  }

 private:
  void Note(const std::string& event) { m_factory.m_events.push_back(m_prefix + event); }

  CScriptedProgressFactory& m_factory;
  std::string m_prefix;
};

std::unique_ptr<IProgressWindow> CScriptedProgressFactory::CreateProgressWindow() {
  return std::make_unique<CWindow>(*this, ++m_created);
}
