#pragma once
// Turning the crawl's URL bytes into a URL the HTTP client may request.
#include <QUrl>
#include <string>

// The URL for these bytes: controls, space and DEL are percent-encoded; other non-ASCII
// bytes are taken as UTF-8 when they form valid UTF-8 (so international host names work)
// and percent-encoded byte by byte otherwise. Escapes already present are kept.
QUrl HttpUrlFromBytes(const std::string& bytes);

// True for a valid absolute http or https URL with a host: the only URLs ever requested.
bool IsRequestableHttpUrl(const QUrl& url);
