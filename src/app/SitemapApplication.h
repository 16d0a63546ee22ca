#pragma once
// TSitemapApplication: the application object and its single exception hook. An exception
// that escapes an event handler ends that handler only: EHttpException is dropped without
// a word (a failed request is simply not listed), any other is shown in a message box, and
// the program goes on.

#include <QApplication>
#include <functional>

class TSitemapApplication : public QApplication {
  Q_OBJECT

 public:
  TSitemapApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // ApplicationEvents1Exception: what the hook does with a caught exception.
  static void ApplicationEvents1Exception(std::exception_ptr error);
};
