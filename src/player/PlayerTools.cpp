/*
 * Finds the external programs and a soundfont by looking at the disk, without running anything.
 * Find fills a CPlayerTools with absolute paths and leaves a field empty where nothing suited.
 * MissingPackages then turns the empty fields into package names.
 */
#include "player/PlayerTools.h"

#include <QFileInfo>

namespace {

QString FindProgram(const QString& name, const QStringList& folders) {
  for (const QString& folder : folders) {
    // An empty entry would otherwise become a look in the root folder.
    if (folder.isEmpty()) continue;
    const QFileInfo candidate(folder + QLatin1Char('/') + name);
    if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
  }
  return QString();
}

}  // namespace

CPlayerTools CPlayerTools::Find(const QString& searchPath, const QStringList& soundFonts) {
  const QStringList folders = searchPath.split(QLatin1Char(':'));
  CPlayerTools tools;
  tools.m_sFfmpeg = FindProgram(QStringLiteral("ffmpeg"), folders);
  tools.m_sFfprobe = FindProgram(QStringLiteral("ffprobe"), folders);
  tools.m_sFluidsynth = FindProgram(QStringLiteral("fluidsynth"), folders);
  for (const QString& font : soundFonts) {
    const QFileInfo candidate(font);
    if (candidate.isFile() && candidate.isReadable()) {
      tools.m_sSoundFont = candidate.absoluteFilePath();
      break;
    }
  }
  return tools;
}

CPlayerTools CPlayerTools::FindInstalled() {
  // The fallback serves only when PATH is unset; a PATH that is set but empty finds no program.
  return Find(qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")), InstalledSoundFonts());
}

QStringList CPlayerTools::InstalledSoundFonts() {
  // Each rendering loads the whole soundfont, so the small one comes first;
  // the system's chosen default follows, then the large Fluid set.
  return {QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"), QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
          QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")};
}

QStringList CPlayerTools::MissingPackages() const {
  QStringList packages;
  // One package brings both programs, so it is named once even when both are missing.
  if (m_sFfmpeg.isEmpty() || m_sFfprobe.isEmpty()) packages << QStringLiteral("ffmpeg");
  if (m_sFluidsynth.isEmpty()) packages << QStringLiteral("fluidsynth");
  if (m_sSoundFont.isEmpty()) packages << QStringLiteral("timgm6mb-soundfont");
  return packages;
}
