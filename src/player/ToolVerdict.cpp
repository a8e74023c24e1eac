#include "player/ToolVerdict.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/SystemReason.h"
#include "player/ToolRunner.h"

namespace {

// Below this, a folder's file system counts as full when a tool failed on it.
constexpr qint64 kFullBelow = 1 << 20;

// The system's reason when a tool's failure was the disk's, not the file's:
// the tool said so, or the file system the copy is on has no room left.
bool DiskFull(const SToolResult& result, const std::function<qint64()>& freeBytes, QString* reason) {
  int error = 0;
  if (result.m_errors.contains("No space left on device")) {
    error = ENOSPC;
  } else if (result.m_errors.contains("Disk quota exceeded")) {
    error = EDQUOT;
  } else {
    const qint64 room = freeBytes();
    if (room < 0 || room >= kFullBelow) return false;
    error = ENOSPC;
  }
  *reason = SystemReason(error);
  return true;
}

QString LastLine(const QByteArray& errors) {
  const QString text = QString::fromUtf8(errors).trimmed();
  return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
}

QString DescribeSeconds(double seconds) { return QString::number(seconds, 'f', 2) + QStringLiteral(" s"); }

}  // namespace

SPlayable CToolVerdict::Cannot(const QString& reason) {
  SPlayable playable;
  playable.m_sReason = reason;
  return playable;
}

SPlayable CToolVerdict::Cannot(const QString& step, const SToolResult& result) {
  const QString reason = step + QLatin1Char(' ') + result.Describe();
  return result.m_nOutcome == SToolResult::eNotStarted ? NotRun(reason) : Cannot(reason);
}

SPlayable CToolVerdict::Cannot(const QString& reason, bool bNotRun) {
  return bNotRun ? NotRun(reason) : Cannot(reason);
}

SPlayable CToolVerdict::NotRun(const QString& reason) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eNotRun;
  playable.m_sReason = reason;
  return playable;
}

SPlayable CToolVerdict::WriteFailed(const QString& reason) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eWriteFailed;
  playable.m_sReason = reason;
  return playable;
}

SPlayable CToolVerdict::Copy(const QByteArray& play) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eCopy;
  playable.m_sPlay = play;
  return playable;
}

qint64 CToolVerdict::Reported(const QByteArray& report, const QByteArray& key) {
  const qsizetype at = report.lastIndexOf("\n" + key + '=');
  if (at < 0) return -1;
  bool ok = false;
  const qint64 value = report.mid(at + key.size() + 2, 24).split('\n').first().toLongLong(&ok);
  return ok ? value : -1;
}

// Lines ffmpeg writes when its output, not its input, went wrong. Such a run
// may still end with status 0, as after "Error writing trailer of ...: No
// space left on device". A damaged input's decoding errors do not count: the
// copy of what could be decoded is still whole.
bool CToolVerdict::HasOutputError(const QByteArray& errors) {
  static const char* const kMarks[] = {
      "Error writing trailer", "Error closing file", "av_interleaved_write_frame", "Error muxing",
      "Error submitting",      "Conversion failed",  "No space left on device",    "Disk quota exceeded",
      "File too large",        "Input/output error"};
  for (const char* mark : kMarks) {
    if (errors.contains(mark)) return true;
  }
  return false;
}

bool CToolVerdict::IsWholeJpeg(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || status.st_size < 4) return false;
  unsigned char start[2], end[2];
  return ::pread(fd, start, 2, 0) == 2 && ::pread(fd, end, 2, status.st_size - 2) == 2 && start[0] == 0xFF &&
         start[1] == 0xD8 && end[0] == 0xFF && end[1] == 0xD9;
}

qint64 CToolVerdict::FreeBytes(int fd) {
  struct statvfs space;
  if (::fstatvfs(fd, &space) != 0) return -1;
  // Root may write into the blocks kept back for it.
  const qint64 blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
  return blocks * qint64(space.f_frsize);
}

SPlayable CToolVerdict::Judge(const SToolResult& result, const QString& tool,
                              const std::function<qint64()>& freeBytes) {
  QString reason;
  const bool broken = !result.Succeeded() || HasOutputError(result.m_errors);
  if (broken && result.m_nOutcome != SToolResult::eCancelled && DiskFull(result, freeBytes, &reason))
    return WriteFailed(reason);
  if (!result.Succeeded()) return Cannot(tool, result);
  if (broken) return Cannot(tool + QStringLiteral(" could not write: ") + LastLine(result.m_errors));
  return Copy(QByteArray());
}

SPlayable CToolVerdict::JudgeRun(const SToolResult& result, const QString& tool, int written) {
  return Judge(result, tool, [written] { return FreeBytes(written); });
}

SPlayable CToolVerdict::CheckReport(const QByteArray& report, const QString& tool, bool video, qint64 copyBytes,
                                    double* written) {
  const qint64 microseconds = Reported(report, "out_time_us");
  if (!report.contains("progress=end") || microseconds <= 0 || (video && Reported(report, "frame") <= 0))
    return Cannot(QStringLiteral("the copy came out empty"));
  if (copyBytes < 0 || copyBytes != Reported(report, "total_size"))
    return Cannot(QStringLiteral("the copy is not as large as %1 says").arg(tool));
  *written = microseconds / 1e6;
  return Copy(QByteArray());
}

SPlayable CToolVerdict::CheckLength(double readBack, double written, double expected) {
  const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5 + 0.02 * std::max(a, b); };
  if (!near(readBack, written) || (expected > 0 && !near(written, expected)))
    return Cannot(QStringLiteral("the copy plays %1, not %2")
                      .arg(DescribeSeconds(readBack), DescribeSeconds(expected > 0 ? expected : written)));
  return Copy(QByteArray());
}
