#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ProgressWindow.h"

// Progress windows that record every call and report a cancel at a chosen
// poll. Windows are numbered from 1 in the order they are created, and each
// call lands in one event log: "1:open", "1:range 0 100", "1:status TEXT",
// "1:poll", "1:poll cancel", "1:progress 50", "1:close".
class CScriptedProgressFactory : public IProgressFactory {
 public:
  // The poll with this number, counted from 1 over all windows, reports a cancel.
  void CancelAtPoll(int pollNumber) { m_cancelAtPoll = pollNumber; }

  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;

  std::vector<std::string>& Events() { return m_events; }
  const std::vector<std::string>& Events() const { return m_events; }
  // Every ShowProgress position, in order, over all windows.
  const std::vector<int>& Positions() const { return m_positions; }
  int PollCount() const { return m_polls; }
  int WindowsCreated() const { return m_created; }
  int WindowsStanding() const { return m_standing; }

 private:
  class CWindow;

  std::vector<std::string> m_events;
  std::vector<int> m_positions;
  int m_cancelAtPoll = 0;
  int m_polls = 0;
  int m_created = 0;
  int m_standing = 0;
};
