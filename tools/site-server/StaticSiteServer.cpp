/*
 * Answers HTTP requests for the files below one root folder, from socket to finished byte array.
 * Each new connection gets its own read handler, which gathers bytes until the blank line that
 * ends the headers, then passes method and target to Respond. Respond touches no socket: it maps
 * the target to a file and returns status line, headers and body in one piece. Per-connection
 * state lives in dynamic properties on the socket, so it goes away with the socket.
 */
#include "StaticSiteServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>

namespace {

constexpr qsizetype MaxHeaderBytes = 16 * 1024;

QByteArray ContentTypeOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "html" || suffix == "htm") return "text/html; charset=utf-8";
  if (suffix == "css") return "text/css";
  if (suffix == "js") return "text/javascript";
  if (suffix == "txt") return "text/plain; charset=utf-8";
  if (suffix == "xml") return "application/xml";
  if (suffix == "pdf") return "application/pdf";
  if (suffix == "jpg" || suffix == "jpeg") return "image/jpeg";
  if (suffix == "png") return "image/png";
  if (suffix == "gif") return "image/gif";
  if (suffix == "svg") return "image/svg+xml";
  if (suffix == "ico") return "image/x-icon";
  return "application/octet-stream";
}

// Content-Length counts body even when withBody is false, so a HEAD reply reports the size that
// GET would send. Each line in extraHeaders must bring its own CRLF, since it is spliced in as it
// stands.
QByteArray Response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
                    bool withBody, const QByteArray& extraHeaders = {}) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  out += "Content-Type: " + type + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += extraHeaders;
  out += "Connection: close\r\n\r\n";
  if (withBody) out += body;
  return out;
}

QByteArray Page(const QByteArray& title) { return "<!DOCTYPE html>\n<title>" + title + "</title>\n<h1>" + title + "</h1>\n"; }

}  // namespace

TStaticSiteServer::TStaticSiteServer(QString root, QObject* parent) : QObject(parent) {
  // The canonical path is empty when the folder does not exist, which makes Listen return false.
  Root = QFileInfo(root).canonicalFilePath();
  connect(&Listener, &QTcpServer::newConnection, this, &TStaticSiteServer::OnNewConnection);
}

bool TStaticSiteServer::Listen(quint16 port) {
  return !Root.isEmpty() && Listener.listen(QHostAddress::LocalHost, port);
}

void TStaticSiteServer::OnNewConnection() {
  // One signal may stand for several waiting connections, so the queue is drained.
  while (QTcpSocket* socket = Listener.nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void TStaticSiteServer::OnReadyRead(QTcpSocket* socket) {
  // Bytes that arrive after the reply are dropped, so a second request on the connection gets no
  // answer.
  if (socket->property("answered").toBool()) {
    socket->readAll();
    return;
  }
  // A request may come in several pieces; the earlier ones wait in the buffer property.
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) {
    if (buffer.size() > MaxHeaderBytes) {
      socket->write(Response(431, "Request Header Fields Too Large", "text/html", Page("Header too large"), true));
      socket->setProperty("answered", true);
      socket->disconnectFromHost();
    } else {
      socket->setProperty("buffer", buffer);
    }
    return;
  }
  const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
  const QList<QByteArray> parts = requestLine.split(' ');
  QByteArray reply;
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/"))
    reply = Response(400, "Bad Request", "text/html", Page("Bad request"), true);
  else
    reply = Respond(parts[0], parts[1]);
  socket->setProperty("answered", true);
  socket->setProperty("buffer", QByteArray());
  socket->write(reply);
  socket->disconnectFromHost();  // after the bytes are written
}

QByteArray TStaticSiteServer::Respond(const QByteArray& method, const QByteArray& target) const {
  const bool head = method == "HEAD";
  if (method != "GET" && !head)
    return Response(405, "Method Not Allowed", "text/html", Page("Method not allowed"), true, "Allow: GET, HEAD\r\n");
  QByteArray path = target;
  if (path.startsWith("http://") || path.startsWith("https://")) {  // absolute form
    const qsizetype slash = path.indexOf('/', path.indexOf("//") + 2);
    path = slash < 0 ? QByteArray("/") : path.mid(slash);
  }
  if (const qsizetype cut = path.indexOf('?'); cut >= 0) path.truncate(cut);
  if (const qsizetype cut = path.indexOf('#'); cut >= 0) path.truncate(cut);
  const QByteArray notFound = Response(404, "Not Found", "text/html", Page("Not found"), !head);
  if (!path.startsWith('/')) return notFound;
  // Decoding comes after the cut at '?', so "%3F" can be part of a file name, and before the
  // segment check, so "%2e%2e" is caught as "..".
  const QByteArray decoded = QByteArray::fromPercentEncoding(path);
  if (decoded.contains('\0') || decoded.contains('\\')) return notFound;
  for (const QByteArray& segment : decoded.split('/'))
    if (segment == "..") return notFound;

  QString file = Root + QString::fromUtf8(decoded);
  QFileInfo info(file);
  if (info.isDir()) {
    // Without the final slash, a browser would resolve the index page's relative links against the
    // parent folder.
    if (!decoded.endsWith('/'))
      return Response(301, "Moved Permanently", "text/html", Page("Moved"), !head, "Location: " + path + "/\r\n");
    file += "index.html";
    info.setFile(file);
  }
  // This resolves symbolic links and is empty for a missing file. The added '/' keeps root
  // "/srv/site" from matching "/srv/site-old/x".
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty() || !canonical.startsWith(Root + '/') || !info.isFile()) return notFound;
  QFile content(canonical);
  if (!content.open(QIODevice::ReadOnly)) return Response(403, "Forbidden", "text/html", Page("Forbidden"), !head);
  return Response(200, "OK", ContentTypeOf(canonical), content.readAll(), !head);
}
