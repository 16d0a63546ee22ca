#include "app/AppMain.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "app/HttpDmo1.h"
#include "app/ProgramIcon.h"
#include "app/SitemapApplication.h"
#include "app/Unit4.h"
#include "app/WindowSettings.h"
#include "varnholt/ProductInfo.h"

int RunWindow(int argc, char** argv) {
  TSitemapApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ProductName));
  QApplication::setApplicationDisplayName(QString::fromUtf8(ProductName));
  QApplication::setDesktopFileName("varnholt-sitemap");  // matches the installed desktop entry
  QApplication::setWindowIcon(ProgramIcon());
  const QString programFolder = QCoreApplication::applicationDirPath() + "/";
  QDir::setCurrent(programFolder);

  Tform1 form1(programFolder.toStdString());
  form1.Form4 = new TForm4(&form1);  // hidden until "About" is clicked
  // A window with a kept place opens there; a new one in the middle of the screen.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && !form1.Settings().PlaceRestored()) {
    const QRect area = screen->availableGeometry();
    form1.move(area.center() - QPoint(form1.width() / 2, form1.height() / 2));
  }
  form1.show();
  return app.exec();
}
