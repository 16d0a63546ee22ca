#pragma once
// The folders the window writes into besides the ones the user picks: the user's data folder,
// and the folder "save spidered" uses, which is the program's folder unless that cannot be
// written (an installed program lives in /usr/bin).

#include <QString>

// $XDG_DATA_HOME/varnholt-sitemap/, or ~/.local/share/varnholt-sitemap/ when that variable is
// unset, empty or not an absolute path. Ends with "/". Not created here.
QString UserDataFolder();

// $XDG_CONFIG_HOME/varnholt-sitemap/, or ~/.config/varnholt-sitemap/ when that variable is
// unset, empty or not an absolute path. Ends with "/". Not created here.
QString UserConfigFolder();

// Whether a new file can be created in folder. It tries, rather than reading permission
// bits, so it also answers right for read-only file systems and for privileged users.
bool FolderIsWritable(const QString& folder);

struct TDeveloperFilesFolder {
  QString Path;          // ends with "/"; empty when no folder could be had
  bool UserData = false; // the user's data folder stands in for the program's folder
  QString Problem;       // why Path is empty
};

// The program's folder when it can be written, else the user's data folder, created on the way.
TDeveloperFilesFolder DeveloperFilesFolder(const QString& programFolder);
