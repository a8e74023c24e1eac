/*
 * Covers the two stages that decide whether a conversion counts. Judge looks at how the tool
 * ended, what it printed and how much room is left; CheckReport and CheckLength then compare the
 * tool's progress report with the size and playing time of the result. Results and reports are
 * written out by hand, so no tool is started and no disk has to be full.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "QtPrinters.h"
#include "platform/SystemReason.h"
#include "player/ToolRunner.h"
#include "player/ToolVerdict.h"

namespace {

// Defaults describe a clean exit: code 0 and nothing printed.
SToolResult Ran(int outcome, int exitCode = 0, const QByteArray& errors = QByteArray()) {
  SToolResult result;
  result.m_nOutcome = outcome;
  result.m_nExitCode = exitCode;
  result.m_errors = errors;
  return result;
}

// The outcome is weighed before the messages: a cancelled run stays cancelled even with "No space
// left on device" printed and no room free. With exit code 0, neither ordinary errors nor a full
// disk spoil the copy, but a failed trailer does, as the file was left unfinished. After a
// failure, little free room is itself taken as a full disk, and otherwise the last printed line
// becomes the reason, "worse" from "bad\nworse".
TEST(ToolVerdictTest, ARunIsACopyAFullDiskOrNoPlayer) {
  constexpr qint64 kRoomy = qint64(1) << 30;
  struct SRow {
    const char* m_name;
    SToolResult m_result;
    // Free bytes handed to Judge through a callback. A value of -1 means unknown and must not be
    // taken for a full disk, so that row ends as a plain failure.
    qint64 m_nFree;
    int m_nExpected;
    QString m_sReason;
  } rows[] = {
      {"went well", Ran(SToolResult::eExited), kRoomy, SPlayable::eCopy, QString()},
      {"went well, errors of a damaged input", Ran(SToolResult::eExited, 0, "Invalid data found"), 0,
       SPlayable::eCopy, QString()},
      {"ended well, a trailer not written", Ran(SToolResult::eExited, 0, "x\nError writing trailer of o: Broken"),
       kRoomy, SPlayable::eCannot, QStringLiteral("ffmpeg could not write: Error writing trailer of o: Broken")},
      {"the tool says the disk is full", Ran(SToolResult::eExited, 1, "No space left on device"), kRoomy,
       SPlayable::eWriteFailed, SystemReason(ENOSPC)},
      {"the tool says the quota is used", Ran(SToolResult::eExited, 1, "Disk quota exceeded"), kRoomy,
       SPlayable::eWriteFailed, SystemReason(EDQUOT)},
      {"failed on a disk nearly full", Ran(SToolResult::eExited, 1), 4096, SPlayable::eWriteFailed,
       SystemReason(ENOSPC)},
      {"failed with room to spare", Ran(SToolResult::eExited, 1, "bad\nworse"), kRoomy, SPlayable::eCannot,
       QStringLiteral("ffmpeg failed (1): worse")},
      {"failed where the room is unknown", Ran(SToolResult::eExited, 1), -1, SPlayable::eCannot,
       QStringLiteral("ffmpeg failed (1)")},
      {"crashed", Ran(SToolResult::eCrashed), kRoomy, SPlayable::eCannot,
       QStringLiteral("ffmpeg crashed or hit a limit")},
      {"took too long", Ran(SToolResult::eTimedOut), kRoomy, SPlayable::eCannot,
       QStringLiteral("ffmpeg took too long")},
      {"cancelled on a full disk", Ran(SToolResult::eCancelled, -1, "No space left on device"), 0,
       SPlayable::eCannot, QStringLiteral("ffmpeg cancelled")},
      {"never started", Ran(SToolResult::eNotStarted, -1), kRoomy, SPlayable::eNotRun,
       QStringLiteral("ffmpeg could not be started")},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const SPlayable judged = CToolVerdict::Judge(row.m_result, QStringLiteral("ffmpeg"), [&] { return row.m_nFree; });
    EXPECT_EQ(judged.m_nResult, row.m_nExpected);
    EXPECT_EQ(judged.m_sReason, row.m_sReason);
  }
}

TEST(ToolVerdictTest, ACopyCountsOnlyWhenTheReportAndItsLengthSayItIsWhole) {
  // Each value is taken from a line of its own, as the report's blocks
  // follow one another.
  const QByteArray whole = "progress=continue\nframe=75\nout_time_us=3000000\ntotal_size=5000\nprogress=end\n";
  // In "the last value counts" the prefix has no final newline, so its out_time_us=1 runs into the
  // progress line that follows. The later frame=75 and 3000000 must still win.
  struct SRow {
    const char* m_name;
    QByteArray m_report;
    bool m_bVideo;
    // Size found on disk, which must equal total_size exactly: 4999 against 5000 fails, and so
    // does -1 for unknown.
    qint64 m_nBytes;
    // Seconds, with -1 for no expected length. Small differences are tolerated: 2.6 read back
    // against 3.0 written passes and 2.0 fails, while 3.0 passes for an expected 3.2 but not for
    // 10.
    double m_dReadBack, m_dExpected;
    QString m_sReason;  // empty for a copy
  } rows[] = {
      {"whole", whole, true, 5000, 3.0, -1, QString()},
      {"a sound has no frames", "\nout_time_us=3000000\ntotal_size=5000\nprogress=end\n", false, 5000, 3.0, -1,
       QString()},
      {"a video with no frame", "\nframe=0\nout_time_us=3000000\ntotal_size=5000\nprogress=end\n", true, 5000, 3.0, -1,
       QStringLiteral("the copy came out empty")},
      {"no time written", "\nframe=75\nout_time_us=0\ntotal_size=5000\nprogress=end\n", true, 5000, 3.0, -1,
       QStringLiteral("the copy came out empty")},
      {"a report that did not end", "\nframe=75\nout_time_us=3000000\ntotal_size=5000\nprogress=continue\n", true,
       5000, 3.0, -1, QStringLiteral("the copy came out empty")},
      {"the last value counts", "\nframe=1\nout_time_us=1" + whole, true, 5000, 3.0, -1, QString()},
      {"smaller than said", whole, true, 4999, 3.0, -1, QStringLiteral("the copy is not as large as ffmpeg says")},
      {"its size unknown", whole, true, -1, 3.0, -1, QStringLiteral("the copy is not as large as ffmpeg says")},
      {"reads back a little short", whole, true, 5000, 2.6, -1, QString()},
      {"reads back cut short", whole, true, 5000, 2.0, -1, QStringLiteral("the copy plays 2.00 s, not 3.00 s")},
      {"shorter than the piece", whole, false, 5000, 3.0, 10.0, QStringLiteral("the copy plays 3.00 s, not 10.00 s")},
      {"as long as the piece", whole, false, 5000, 3.0, 3.2, QString()},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    // CheckReport fills this in from out_time_us, 3000000 becoming 3.0 s, and CheckLength needs
    // it. The length is therefore checked only after the report was accepted; otherwise the first
    // reason would be overwritten.
    double written = 0;
    SPlayable judged =
        CToolVerdict::CheckReport(row.m_report, QStringLiteral("ffmpeg"), row.m_bVideo, row.m_nBytes, &written);
    if (judged.m_nResult == SPlayable::eCopy) judged = CToolVerdict::CheckLength(row.m_dReadBack, written, row.m_dExpected);
    EXPECT_EQ(judged.m_nResult, row.m_sReason.isEmpty() ? SPlayable::eCopy : SPlayable::eCannot);
    EXPECT_EQ(judged.m_sReason, row.m_sReason);
  }
}

}  // namespace
