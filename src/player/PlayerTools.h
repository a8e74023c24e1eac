#pragma once

#include <QString>
#include <QStringList>

// Where the programs and the soundfont the players use are on this machine.
// An empty path means that piece is missing.
class CPlayerTools {
 public:
  QString m_sFfmpeg;
  QString m_sFfprobe;
  QString m_sFluidsynth;
  QString m_sSoundFont;

  // Looks the programs up in `searchPath` (folders separated by ":", as in
  // PATH) and takes the first soundfont of `soundFonts` that can be read.
  static CPlayerTools Find(const QString& searchPath, const QStringList& soundFonts);
  // The same with this process's PATH and the General MIDI soundfonts Debian
  // installs, smallest first.
  static CPlayerTools FindInstalled();
  static QStringList InstalledSoundFonts();

  bool HasVideoTools() const { return !m_sFfmpeg.isEmpty() && !m_sFfprobe.isEmpty(); }
  bool HasMidiTools() const { return HasVideoTools() && !m_sFluidsynth.isEmpty() && !m_sSoundFont.isEmpty(); }
  // The Debian packages that bring what is missing, in install order.
  QStringList MissingPackages() const;
};
