#include "app/SaveDialogFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString TSaveDialogFolder::StartFolder() const {
  if (!LastFolder.isEmpty() && QFileInfo(LastFolder).isDir()) return LastFolder;
  return QDir::homePath();
}

void TSaveDialogFolder::Prepare(QFileDialog* dialog, const QString& lastName) const {
  QString folder = StartFolder();
  if (!lastName.isEmpty()) {
    // The folder of that file, or the nearest one above it that still exists, so that the
    // dialog can show the name relative to the folder it opens in.
    QString own = QFileInfo(lastName).absolutePath();
    while (!QFileInfo(own).isDir() && own != "/") own = QFileInfo(own).absolutePath();
    if (QFileInfo(own).isDir()) folder = own;
  }
  dialog->setDirectory(folder);
  dialog->selectFile(lastName);  // empty the first time: no name proposed
}

void TSaveDialogFolder::Remember(const QString& chosenPath) {
  if (chosenPath.isEmpty()) return;
  LastFolder = QFileInfo(chosenPath).absolutePath();
}
