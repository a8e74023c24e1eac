#pragma once

#include <QString>

// Every line a program writes to standard error starts with its name and
// ": ", so that one program among many in a pipeline can be told by what it
// said. Qt's own warnings, a damaged picture's among them, are no exception.
class CMessagePrefix {
 public:
  // Each line of `text` after `name` and ": ".
  static QString Named(const QString& name, const QString& text);
  // From now on Qt's messages go to standard error named so, each in one
  // write, whichever thread gives it. A worker's main can call this too.
  static void InstallForQt(const QString& name);
};
