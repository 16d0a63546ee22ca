#pragma once
// A cookie jar that never stores a cookie and never offers one: the crawl sends no cookies.
#include <QNetworkCookie>
#include <QNetworkCookieJar>

class THttpNoCookieJar : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
  bool insertCookie(const QNetworkCookie&) override { return false; }
  bool updateCookie(const QNetworkCookie&) override { return false; }
};
