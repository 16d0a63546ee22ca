#pragma once
// A static file server for one folder, on 127.0.0.1, on the event loop of its thread.
// GET and HEAD only; one request per connection; a directory serves its index.html;
// nothing outside the folder is ever served.

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class TStaticSiteServer : public QObject {
  Q_OBJECT

 public:
  explicit TStaticSiteServer(QString root, QObject* parent = nullptr);
  bool Listen(quint16 port);  // 0: a free port
  quint16 Port() const { return Listener.serverPort(); }

  // Exposed for reuse: the full response (status line, headers, body) for one request line.
  QByteArray Respond(const QByteArray& method, const QByteArray& target) const;

 private:
  void OnNewConnection();
  void OnReadyRead(QTcpSocket* socket);
  QString Root;  // canonical, without a trailing slash
  QTcpServer Listener;
};
