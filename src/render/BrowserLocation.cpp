/*
 * Searches the PATH for Chromium under two program names and takes the first found.
 */
#include "render/BrowserLocation.h"

#include <QStandardPaths>

std::string FindChromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return path.toStdString();
  }
  return {};
}
