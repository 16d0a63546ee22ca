/*
 * Works out folders the program can write to. The XDG functions only compose a path, while
 * DeveloperFilesFolder tries the program's folder with a real temporary file and falls back to the
 * user's data folder.
 */
#include "app/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString WithSlash(QString path) {
  if (!path.endsWith('/')) path += '/';
  return path;
}

// The program's folder under an XDG base folder: the variable's value, or fallback below home.
QString XdgFolder(const char* variable, const char* fallback) {
  QString base = qEnvironmentVariable(variable);
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + fallback;
  // cleanPath drops doubled and trailing slashes, so the closing slash is added after it: a base
  // of "/srv/data/" gives "/srv/data/varnholt-sitemap/".
  return WithSlash(QDir::cleanPath(base + "/varnholt-sitemap"));
}

}  // namespace

QString UserDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

QString UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

bool FolderIsWritable(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  QTemporaryFile probe(WithSlash(folder) + ".varnholt-write-test-XXXXXX");
  return probe.open();  // removed again when probe goes
}

TDeveloperFilesFolder DeveloperFilesFolder(const QString& programFolder) {
  TDeveloperFilesFolder result;
  if (FolderIsWritable(programFolder)) {
    result.Path = WithSlash(programFolder);
    return result;
  }
  const QString userData = UserDataFolder();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(userData)) {
    result.Problem = "The folder " + userData + " could not be created.";
    return result;
  }
  result.Path = userData;
  result.UserData = true;
  return result;
}
