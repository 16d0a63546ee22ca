#include "render/DevToolsPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QJsonDocument>
#include <cerrno>
#include <utility>

namespace {

// A pipe whose ends are above the descriptors the child is given (3 and 4), close-on-exec.
bool MakePipe(int ends[2]) {
  int raw[2];
  if (::pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    ::close(raw[i]);
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) ::close(ends[i]);
  return false;
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

QStringList BrowserArguments(const QString& profile) {
  QStringList args{
      "--headless=new",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-gpu",
      "--disable-extensions",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--mute-audio",
      "--metrics-recording-only",
      // Every request of a page passes our own test (Fetch interception) already; the page
      // itself is given from memory, so the browser knows no address for it and would take
      // every request to a local host for one from the public internet.
      "--disable-features=LocalNetworkAccessChecks",
      "--js-flags=--max-old-space-size=" + QString::number(TDevToolsPipe::ScriptHeapMegabytes),
  };
  // Chromium's sandbox refuses to run as root; for any other user it stays on.
  if (::geteuid() == 0) args << "--no-sandbox";
  args << "about:blank";
  return args;
}

}  // namespace

TDevToolsPipe::TDevToolsPipe(std::string program, QObject* parent) : QObject(parent), Program(std::move(program)) {}

TDevToolsPipe::~TDevToolsPipe() {
  if (Process != nullptr) {
    Process->disconnect(this);
    Kill();
  }
}

qint64 TDevToolsPipe::ProcessId() const { return Process != nullptr ? Process->processId() : 0; }

bool TDevToolsPipe::Start() {
  if (Process != nullptr) return true;
  Profile = std::make_unique<QTemporaryDir>();
  if (!Profile->isValid()) {
    Why = "no temporary folder for the browser's profile";
    return false;
  }
  int commands[2], answers[2];
  if (!MakePipe(commands)) {
    Why = "no pipe for the browser";
    return false;
  }
  if (!MakePipe(answers)) {
    ::close(commands[0]);
    ::close(commands[1]);
    Why = "no pipe for the browser";
    return false;
  }
  const int childIn = commands[0], childOut = answers[1];
  Process = new QProcess(this);
  Process->setProgram(QString::fromStdString(Program));
  Process->setArguments(BrowserArguments(Profile->path()));
  Process->setStandardInputFile(QProcess::nullDevice());
  Process->setStandardOutputFile(QProcess::nullDevice());
  Process->setStandardErrorFile(QProcess::nullDevice());
  // In the child, before exec: the pipe ends at 3 and 4, a process group of its own (so
  // that ending it ends its renderers too), and the data-size limit, which every process the
  // browser starts inherits.
  Process->setChildProcessModifier([childIn, childOut] {
    ::dup2(childIn, 3);
    ::dup2(childOut, 4);
    ::setpgid(0, 0);
    const rlimit limit{static_cast<rlim_t>(ProcessDataBytes), static_cast<rlim_t>(ProcessDataBytes)};
    ::setrlimit(RLIMIT_DATA, &limit);
  });
  connect(Process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    CloseAll(status == QProcess::CrashExit ? "the browser crashed" : "the browser ended (exit status " + QString::number(code) + ")");
  });
  connect(Process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) CloseAll("the browser could not be started");
  });
  Process->start();
  ::close(childIn);
  ::close(childOut);
  ToBrowser = commands[1];
  FromBrowser = answers[0];
  if (!Process->waitForStarted(10000)) {
    Why = "the browser could not be started: " + Process->errorString();
    CloseAll(Why);
    return false;
  }
  GroupId = static_cast<pid_t>(Process->processId());
  ::fcntl(FromBrowser, F_SETFL, ::fcntl(FromBrowser, F_GETFL) | O_NONBLOCK);
  Readable = new QSocketNotifier(FromBrowser, QSocketNotifier::Read, this);
  connect(Readable, &QSocketNotifier::activated, this, [this] { ReadMessages(); });
  return true;
}

void TDevToolsPipe::Send(const QString& method, const QJsonObject& params, const QString& session, TReply reply) {
  if (ToBrowser < 0) return;
  QJsonObject message{{"id", ++LastId}, {"method", method}, {"params", params}};
  if (!session.isEmpty()) message.insert("sessionId", session);
  if (reply) Waiting.emplace(LastId, std::move(reply));
  QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
  bytes.append('\0');
  // The browser reads its pipe all the time; a large message (a page's body) blocks briefly.
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(ToBrowser, data, static_cast<std::size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Kill();
      return;
    }
    data += written;
    left -= written;
  }
}

void TDevToolsPipe::ReadMessages() {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(FromBrowser, buffer, sizeof buffer);
    if (got > 0) {
      Received.append(buffer, got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file: the browser closed its end.
    if (Readable != nullptr) Readable->setEnabled(false);
    break;
  }
  qsizetype from = 0;
  for (;;) {
    const qsizetype end = Received.indexOf('\0', from);
    if (end < 0) break;
    const QJsonObject message = QJsonDocument::fromJson(Received.sliced(from, end - from)).object();
    from = end + 1;
    if (message.contains("id")) {
      auto waiting = Waiting.find(message.value("id").toInt());
      if (waiting == Waiting.end()) continue;
      TReply reply = std::move(waiting->second);
      Waiting.erase(waiting);
      reply(message);
    } else {
      emit Event(message);
    }
    if (FromBrowser < 0) return;  // a handler ended the browser
  }
  Received.remove(0, from);
}

void TDevToolsPipe::Kill() {
  if (Process == nullptr) return;
  CloseAll("the browser was ended");
}

void TDevToolsPipe::CloseAll(const QString& why) {
  if (Process == nullptr) return;
  delete Readable;
  Readable = nullptr;
  CloseDescriptor(ToBrowser);
  CloseDescriptor(FromBrowser);
  Received.clear();
  Waiting.clear();
  QProcess* process = std::exchange(Process, nullptr);
  process->disconnect(this);
  // Its own process group: the browser and every renderer it started, also when the browser
  // itself has ended already.
  if (GroupId > 0) ::kill(-GroupId, SIGKILL);
  GroupId = 0;
  if (process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(5000);
  }
  process->deleteLater();
  Profile.reset();
  Why = why;
  emit Ended(why);
}
