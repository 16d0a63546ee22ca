#pragma once
// Runs varnholt-sitemap as a child process while the test's event loop keeps running,
// so servers living in the test process go on answering.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QProcess;

struct TProgramRun {
  bool Finished = false;  // false: it had to be killed after the time limit
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// The test's environment, with XDG_STATE_HOME in a folder of the test program's own, so that
// no crawl of a test keeps its state in the user's home.
QProcessEnvironment TestEnvironment();

struct TProgramOptions {
  QProcessEnvironment Environment = TestEnvironment();
  int TimeLimitMs = 60000;
  // Called every few milliseconds while the program runs; may signal it.
  std::function<void(QProcess&)> WhileRunning;
  // Runs in the child between fork and exec (for example to give it a terminal).
  std::function<void()> ChildSetup;
};

TProgramRun RunProgram(const QStringList& args, const TProgramOptions& options = {});

// "--cli" followed by args.
TProgramRun RunCli(const QStringList& args, const TProgramOptions& options = {});

// A port on 127.0.0.1 that nothing listens on now: bound once, then closed (0 when none
// could be bound).
quint16 FreeLocalPort();
