// How long "Stop/Pause" and "Continue" take in the window with 500,000 rows listed. The
// window crawls a generated site served by bench_site_server on 127.0.0.1 (started here,
// 2,000,000 pages, so the crawl is still running when the button is clicked) with 30 clients
// until the results list holds ROWS rows (500,000 unless given), then clicks "Stop/Pause",
// "Continue" and "Stop/Pause" again. Each time is from the click until the window has handled
// it and the event loop has run everything the click left queued (repaints included).
//
//   QT_QPA_PLATFORM=offscreen build-bench/bench/stop_bench [ROWS]
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/HttpDmo1.h"
#include "app/ResultsModel.h"
#include "app/SpinEdit.h"

namespace {

// Runs the event loop until a zero-time timer queued now has fired, then once more for what
// its round posted; the milliseconds that took.
double SettleMs(QElapsedTimer& clock) {
  bool fired = false;
  QTimer::singleShot(0, [&fired] { fired = true; });
  while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Clicks the button; prints the handler's time and the time until the loop has settled.
void TimeClick(const char* what, Tform1& form) {
  const int rowsBefore = form.ResultsModel().rowCount();
  QElapsedTimer clock;
  clock.start();
  form.BitBtn6->click();
  const double handlerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const double settledMs = SettleMs(clock);
  std::printf("%-12s rows %d -> %d (engine %zu)  handler %.1f ms  settled %.1f ms  caption now \"%s\"\n", what,
              rowsBefore, form.ResultsModel().rowCount(), form.Engine().Results().size(), handlerMs, settledMs,
              form.BitBtn6->text().toUtf8().constData());
  std::fflush(stdout);
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int wantedRows = argc > 1 ? std::atoi(argv[1]) : 500000;

  QProcess server;
  server.start(QCoreApplication::applicationDirPath() + "/bench_site_server", {"2000000", "0", "4"});
  int port = 0;
  RunUntil(
      [&] {
        server.waitForReadyRead(50);
        const QByteArray line = server.readLine();
        if (line.startsWith("port ")) port = line.mid(5).trimmed().toInt();
        return port != 0 || server.state() == QProcess::NotRunning;
      },
      5000);
  if (port == 0) {
    std::fprintf(stderr, "stop_bench: bench_site_server did not start\n");
    return 1;
  }

  QTemporaryDir folder;
  auto form = std::make_unique<Tform1>(folder.path().toStdString() + "/");
  form->show();
  form->SpinEdit2->setValue(30);
  form->SpinEdit3->setValue(100000000);
  form->ComboBox4->setEditText(QStringLiteral("http://127.0.0.1:%1/index.html").arg(port));

  QElapsedTimer crawlClock;
  crawlClock.start();
  form->BitBtn5->click();
  if (!RunUntil([&] { return form->ResultsModel().rowCount() >= wantedRows; }, 900000)) {
    std::fprintf(stderr, "stop_bench: only %d rows after 900 s\n", form->ResultsModel().rowCount());
    return 1;
  }
  std::printf("crawled to %d rows in %.1f s\n", form->ResultsModel().rowCount(),
              static_cast<double>(crawlClock.elapsed()) / 1000.0);

  TimeClick("Stop/Pause", *form);
  RunUntil([] { return false; }, 500);  // paused: nothing should arrive
  TimeClick("Continue", *form);
  const int resumedAt = form->ResultsModel().rowCount();
  if (!RunUntil([&] { return form->ResultsModel().rowCount() >= resumedAt + 2000; }, 60000))
    std::fprintf(stderr, "stop_bench: the crawl did not go on after Continue\n");
  TimeClick("Stop/Pause 2", *form);

  form->ResultsSaved = true;  // no save question on closing
  form->close();
  form.reset();
  server.kill();
  server.waitForFinished(2000);
  return 0;
}
