/*
 * Builds a QUrl from raw bytes and tests whether it may be requested. Bytes are escaped first,
 * then parsed by whether they are ASCII, valid UTF-8 or neither.
 */
#include "crawl/HttpUrl.h"

#include "text/AsciiText.h"
#include "text/Utf8.h"

QUrl HttpUrlFromBytes(const std::string& bytes) {
  QByteArray ascii;
  ascii.reserve(static_cast<qsizetype>(bytes.size()));
  bool nonAscii = false;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) {
      AppendPercentEscape(ascii, c);
    } else {
      nonAscii = nonAscii || c >= 0x80;
      ascii += ch;
    }
  }
  if (!nonAscii) return QUrl::fromEncoded(ascii, QUrl::TolerantMode);
  // The bytes C3 A9 pass as UTF-8 and are parsed as text; a lone E9 fails and is escaped below.
  if (IsValidUtf8(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())))) return QUrl(QString::fromUtf8(ascii), QUrl::TolerantMode);
  QByteArray escaped;
  // An escape such as %E9 takes three characters for one byte.
  escaped.reserve(ascii.size() * 3);
  for (const char ch : ascii) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      AppendPercentEscape(escaped, c);
    } else {
      escaped += ch;
    }
  }
  return QUrl::fromEncoded(escaped, QUrl::TolerantMode);
}

bool IsRequestableHttpUrl(const QUrl& url) {
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
