#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "player/ToolRunner.h"

class CPlayerTools;

// What ffprobe found in a file: its container and its first picture and
// sound streams. Width and height are as shown: pixel shape and rotation
// applied.
struct SMediaInfo {
  QString m_sFormat;  // the demuxer that read it
  int m_nScore = 0;   // how sure the detection was, 0 to 100
  double m_dDuration = -1;
  int m_nAudio = -1;  // stream index, -1 for none
  QString m_sAudioCodec;
  int m_nVideo = -1;  // stream index, -1 for none; cover pictures do not count
  QString m_sVideoCodec;
  int m_nWidth = 0;
  int m_nHeight = 0;
  bool m_bInterlaced = false;
};

// Probes a file through the descriptor `fd`. Only the file protocol and the
// demuxers of AllowedFormats are used, so a playlist or a concatenation list
// that names other files or network addresses is refused outright.
class CMediaProbe {
 public:
  // `*bNotRun`, where asked, says whether ffprobe could not even be started,
  // as when this process is out of descriptors or processes.
  static bool Probe(const CPlayerTools& tools, int fd, const SToolLimits& limits, const std::atomic<bool>* cancel,
                    SMediaInfo* info, QString* reason, bool* bNotRun = nullptr);
  // Parses ffprobe's JSON output.
  static bool Parse(const QByteArray& json, SMediaInfo* info);
  // The demuxers a file may be read with, as ffmpeg's -format_whitelist.
  static QString AllowedFormats();
  // Below this score a detection is a guess, as it is for noise under a
  // media name.
  static constexpr int kSureScore = 26;
};
