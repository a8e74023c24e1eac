#pragma once

#include <QByteArray>
#include <QStringList>

// Picks the platform theme that gives the desktop's own file dialog, before
// the toolkit starts. Qt takes the XDG desktop portal's dialog only inside a
// sandbox; outside one the portal serves just as well wherever a desktop has
// installed a file chooser for it.
class CDesktopDialogs {
 public:
  // Sets QT_QPA_PLATFORMTHEME to the portal's theme when nothing has chosen
  // a theme yet, the desktop is not KDE (whose own theme has its dialog), a
  // session bus is there and a portal offers a file chooser to this desktop.
  static void ChooseTheme();

  // Whether one of the portal descriptions (the text of a .portal file)
  // offers a file chooser to a desktop named in `desktops`.
  static bool OffersFileChooser(const QByteArray& description, const QStringList& desktops);
};
