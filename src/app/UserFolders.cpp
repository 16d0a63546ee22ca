#include "app/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString WithSlash(QString path) {
  if (!path.endsWith('/')) path += '/';
  return path;
}

}  // namespace

QString UserDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
  return WithSlash(QDir::cleanPath(base + "/varnholt-sitemap"));
}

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
  if (!QDir().mkpath(userData)) {
    result.Problem = "The folder " + userData + " could not be created.";
    return result;
  }
  result.Path = userData;
  result.UserData = true;
  return result;
}
