#include "app/SaveDialogFolder.h"

#include <dirent.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

bool TSaveDialogFolder::Usable(const QString& folder) {
  const QString path = QFileInfo(folder).canonicalFilePath();  // symbolic links followed
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  for (const char* kernel : {"/proc", "/sys", "/dev"}) {
    const QString root = QString::fromLatin1(kernel);
    if (path == root || path.startsWith(root + '/')) return false;
  }
  // Listed by the process itself: permissions alone do not tell what root may read.
  DIR* listing = opendir(QFile::encodeName(path).constData());
  if (!listing) return false;
  closedir(listing);
  return true;
}

QString TSaveDialogFolder::StartFolder() const {
  if (!LastFolder.isEmpty() && Usable(LastFolder)) return LastFolder;
  if (Usable(QDir::homePath())) return QDir::homePath();
  return QDir::rootPath();
}

void TSaveDialogFolder::Prepare(QFileDialog* dialog, const QString& lastName) const {
  if (!lastName.isEmpty()) {
    // The folder of that file, or the nearest one above it that still exists, so that the
    // dialog can show the name relative to the folder it opens in.
    QString own = QFileInfo(lastName).absolutePath();
    while (!QFileInfo(own).isDir() && own != "/") own = QFileInfo(own).absolutePath();
    if (Usable(own)) {
      dialog->setDirectory(own);
      dialog->selectFile(lastName);
      return;
    }
    // A folder that cannot be shown: the name alone, in the start folder.
    dialog->setDirectory(StartFolder());
    dialog->selectFile(QFileInfo(lastName).fileName());
    return;
  }
  dialog->setDirectory(StartFolder());
  dialog->selectFile(lastName);  // empty the first time: no name proposed
}

void TSaveDialogFolder::Remember(const QString& chosenPath) {
  if (chosenPath.isEmpty()) return;
  LastFolder = QFileInfo(chosenPath).absolutePath();
}

void TSaveDialogFolder::RestoreLastSaveFolder(const QString& folder) {
  LastFolder = !folder.isEmpty() && Usable(folder) ? QFileInfo(folder).absoluteFilePath() : QString();
}
