#include "app/SitemapApplication.h"

#include <QMessageBox>
#include <cstdio>

#include "crawl/HttpException.h"
#include "varnholt/ProductInfo.h"

TSitemapApplication::TSitemapApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TSitemapApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ApplicationEvents1Exception(std::current_exception());
    return false;
  }
}

void TSitemapApplication::ApplicationEvents1Exception(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const EHttpException&) {
    return;
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("An unknown error occurred.");
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  // A failing paint or timer event could raise the same error again while the box is
  // open; one box at a time is enough.
  static bool showing = false;
  if (showing) return;
  showing = true;
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ProductName), message, QMessageBox::Ok);
  box.exec();
  showing = false;
}
