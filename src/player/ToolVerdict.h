#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

#include "media/PlayableMaker.h"

struct SToolResult;

// The verdict on one run of a tool that writes a player's file: eCopy when
// it went well, eWriteFailed when the disk was full, eNotRun when the tool
// could not even be started, eCannot otherwise, each with its reason.
class CToolVerdict {
 public:
  // `freeBytes` tells the room left on the file system written to, -1 when
  // it cannot tell; it is asked only for a run that went wrong.
  static SPlayable Judge(const SToolResult& result, const QString& tool, const std::function<qint64()>& freeBytes);
  // The same for a run that wrote into the file open at `written`.
  static SPlayable JudgeRun(const SToolResult& result, const QString& tool, int written);
  // ffmpeg ends well also when nothing could be decoded: its closing report
  // must say how much came out, and the copy must be as large as it says;
  // `copyBytes` is -1 when the copy's size cannot be read. eCopy with the
  // seconds written in `*written`.
  static SPlayable CheckReport(const QByteArray& report, const QString& tool, bool video, qint64 copyBytes,
                               double* written);
  // A copy read back must play as long as the tool says it wrote, and as
  // `expected` when that is given (above 0), so a copy cut short is never
  // taken.
  static SPlayable CheckLength(double readBack, double written, double expected);

  // The last value of `key` in ffmpeg's closing report, -1 when absent.
  static qint64 Reported(const QByteArray& report, const QByteArray& key);
  // Whether ffmpeg's errors say its output, not its input, went wrong.
  static bool HasOutputError(const QByteArray& errors);
  // A JPEG written whole starts with its start marker and ends with its end.
  static bool IsWholeJpeg(int fd);
  // The room left on the file system of the file open at `fd`, for this
  // user; -1 when it cannot be told.
  static qint64 FreeBytes(int fd);

  static SPlayable Cannot(const QString& reason);
  // A tool that could not even be started says nothing of the file.
  static SPlayable Cannot(const QString& step, const SToolResult& result);
  // The same for a probe, which says only why.
  static SPlayable Cannot(const QString& reason, bool bNotRun);
  static SPlayable NotRun(const QString& reason);
  static SPlayable WriteFailed(const QString& reason);
  static SPlayable Copy(const QByteArray& play);
};
