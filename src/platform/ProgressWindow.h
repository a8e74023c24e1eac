#pragma once

#include <QString>
#include <memory>

#include "platform/SystemTexts.h"

// A progress window that stands while a page is built or written. Destroying
// the object closes the window and gives the owner its input back.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual bool OpenWindow() = 0;
  virtual void SetBarRange(int low, int high) = 0;
  virtual void ShowStatus(const QString& text) = 0;
  // Lets pending events run, then moves the bar and refreshes the percentage.
  virtual void ShowProgress(int position) = 0;
  // Lets pending events run, then reports whether Cancel was given since the
  // last poll, and forgets it.
  virtual bool PollCancel() = 0;
  // The job waits for something another run holds: `status` for the
  // window's status line, `line` to say what, in full, where the window
  // has no room to (a terminal's log).
  virtual void ShowWait(const QString& status, const QString& line) {
    static_cast<void>(line);
    ShowStatus(status);
  }
};

class IProgressFactory {
 public:
  virtual ~IProgressFactory() = default;
  virtual std::unique_ptr<IProgressWindow> CreateProgressWindow() = 0;
};

// A window opened as both the builder's and the writer's are: a range of 0
// to 100 and the status line that says the page is being made.
inline std::unique_ptr<IProgressWindow> OpenPageProgress(IProgressFactory& factory) {
  std::unique_ptr<IProgressWindow> progress = factory.CreateProgressWindow();
  progress->OpenWindow();
  progress->SetBarRange(0, 100);
  progress->ShowStatus(QString::fromUtf8(SystemTexts::kCreatingPage));
  return progress;
}
