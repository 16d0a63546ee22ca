#pragma once
// TDevToolsPipe: one Chromium browser process driven through the DevTools protocol over
// --remote-debugging-pipe: it reads our commands from its descriptor 3 and writes its answers
// and events to descriptor 4, each message JSON text ended by a NUL byte. No TCP port is
// opened. The browser runs in a process group of its own (its renderers with it), under a
// data-size limit per process, with a fresh profile folder that is removed when it ends.

#include <sys/types.h>

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>

class TDevToolsPipe : public QObject {
  Q_OBJECT

 public:
  using TReply = std::function<void(const QJsonObject& message)>;

  TDevToolsPipe(std::string program, QObject* parent = nullptr);
  ~TDevToolsPipe() override;

  // Starts the browser unless it runs; false (with Problem()) when it cannot be started.
  bool Start();
  bool Running() const { return Process != nullptr; }
  const QString& Problem() const { return Why; }
  // The browser's process id; 0 when it does not run.
  qint64 ProcessId() const;

  // Sends a command (to the browser, or with a session id to one page's session); reply is
  // called with the whole answer ("result" or "error"), unless the browser ends first.
  void Send(const QString& method, const QJsonObject& params, const QString& session = {}, TReply reply = {});
  // Ends the browser and its process group at once; Ended is emitted.
  void Kill();

  // The data-size limit of each browser process (RLIMIT_DATA), and the V8 heap limit.
  static constexpr long long ProcessDataBytes = 2048LL << 20;
  static constexpr int ScriptHeapMegabytes = 512;

 signals:
  // An event (a message without id).
  void Event(const QJsonObject& message);
  // The browser ended (crashed, killed, or closed its pipe).
  void Ended(const QString& why);

 private:
  void ReadMessages();
  void CloseAll(const QString& why);

  std::string Program;
  QProcess* Process = nullptr;
  pid_t GroupId = 0;  // the browser's process group (its process id)
  std::unique_ptr<QTemporaryDir> Profile;
  int ToBrowser = -1;    // our end of its descriptor 3
  int FromBrowser = -1;  // our end of its descriptor 4
  QSocketNotifier* Readable = nullptr;
  QByteArray Received;
  int LastId = 0;
  std::map<int, TReply> Waiting;
  QString Why;
};
