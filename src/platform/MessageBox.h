#pragma once

#include <QString>

enum class EMessageButtons { Ok, YesNo };

// Button results, as Show returns them.
enum EMessageResult { kResultOk = 1, kResultCancel = 2, kResultYes = 6, kResultNo = 7 };

// A modal message box over the current window. The windows show a real box;
// the command line prints "caption: text" and answers on its own.
class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  virtual int Show(const QString& text, const QString& caption, EMessageButtons buttons) = 0;
};

// The reason given when memory ran out.
extern const char kOutOfMemory[];

// The write-failure message, with the system's reason on a line of its own
// when there is one. Memory that runs out even for the message leaves it
// unsaid rather than ending the program.
void ShowWriteFailed(IMessageBox& messageBox, const QString& reason);
// What every cancel says, once the user's Cancel has been taken.
void ShowStopped(IMessageBox& messageBox);
