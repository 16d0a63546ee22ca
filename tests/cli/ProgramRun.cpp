/*
 * Starts the program under test as a child process and polls it with WaitFor until it exits or the
 * time limit passes. RunCli only puts --cli in front and goes through RunProgram. Both output
 * streams are read once, after that wait.
 */
#include "ProgramRun.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "support/TestHttpServer.h"

QProcessEnvironment TestEnvironment() {
  static QTemporaryDir stateHome;  // removed when the test program ends
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome.path());
  return environment;
}

TProgramRun RunProgram(const QStringList& args, const TProgramOptions& options) {
  EnsureCoreApplication();
  TProgramRun run;
  QProcess process;
  process.setProcessEnvironment(options.Environment);
  if (options.ChildSetup) process.setChildProcessModifier(options.ChildSetup);
  process.start(QStringLiteral(VARNHOLT_PROGRAM), args);
  // A child that cannot start returns the defaults: Finished false, ExitCode -1 and no output.
  if (!process.waitForStarted(10000)) return run;
  run.Finished = WaitFor(
      [&] {
        if (options.WhileRunning) options.WhileRunning(process);
        return process.state() == QProcess::NotRunning;
      },
      options.TimeLimitMs);
  if (!run.Finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  // A crash or the kill above gives -1, so a meaningless exit code is never reported.
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

TProgramRun RunCli(const QStringList& args, const TProgramOptions& options) {
  return RunProgram(QStringList{"--cli"} + args, options);
}

quint16 FreeLocalPort() {
  QTcpServer probe;
  // Port 0 lets the system choose a free port.
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}
