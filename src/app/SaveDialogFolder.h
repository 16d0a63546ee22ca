#pragma once
// Where the save dialogs open. A dialog that was used before proposes the file last chosen
// in it, in that file's folder (or the nearest one above it that exists); a dialog used for
// the first time opens in the folder of the last save made with any dialog, else in the
// user's home folder, and never in the program's folder (for an installed program that is
// /usr/bin). A dialog never opens in a folder that cannot be listed, nor under /proc, /sys or
// /dev: a file dialog's model reads what it shows on the window's thread, and a file such
// as /proc/kmsg blocks the reader.

#include <QString>

class QFileDialog;

class TSaveDialogFolder {
 public:
  // lastName: the full path last chosen in this dialog, empty the first time.
  void Prepare(QFileDialog* dialog, const QString& lastName) const;
  // The path the user just confirmed in any of the dialogs.
  void Remember(const QString& chosenPath);
  // The folder of the last save, empty before the first; kept between runs.
  QString LastSaveFolder() const { return LastFolder; }
  // Takes a folder kept from an earlier run; one that may not be used is ignored.
  void RestoreLastSaveFolder(const QString& folder);
  // The folder a dialog without a last name opens in.
  QString StartFolder() const;
  // Whether a dialog may open in folder.
  static bool Usable(const QString& folder);

 private:
  QString LastFolder;
};
