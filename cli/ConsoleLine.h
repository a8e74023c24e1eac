#pragma once

#include <QByteArray>
#include <QString>

// Standard error as the messages and the progress bar share it. The bar is
// redrawn in place on one line, so a message first wipes that line and the
// next bar update draws it afresh below the message.
class CConsoleLine {
 public:
  explicit CConsoleLine(int fd);

  bool IsTerminal() const { return m_bTerminal; }
  // The terminal's width in columns, or 0 when it does not say.
  int Columns() const;

  // Replaces the line being redrawn with `text`.
  void ShowInPlace(const QString& text);
  void ClearInPlace();
  // Leaves the line being redrawn as it stands, and goes on below it.
  void EndInPlace();
  // What wipes the line being redrawn, worked out ahead for a writer that
  // cannot ask, such as a signal handler; empty off a terminal.
  QByteArray WipeAhead() const;
  // One finished line, in UTF-8.
  void PrintLine(const QString& text);
  // A message: every line of `text` after the program's name and ": ".
  void PrintMessage(const QString& text);
  // Every line of the text after the program's name.
  static QString Named(const QString& text);

 private:
  int m_fd;
  bool m_bTerminal;
  // TERM=dumb: no escape sequences.
  bool m_bDumb;
  bool m_bInPlace = false;
  int m_nInPlaceColumns = 0;
};
