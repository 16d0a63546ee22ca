#pragma once
// Bytes as the crawl holds them, turned into text a person can read: UTF-8 where the
// bytes form valid UTF-8, otherwise Windows-1252 byte by byte.

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

#include "text/Utf8.h"

QString DecodeWindows1252(std::string_view bytes);
QString DisplayText(std::string_view bytes);
// DisplayText for one line of a list or status bar: control characters become spaces.
QString DisplayLine(std::string_view bytes);
// Text typed by the user, as bytes for the layers below (UTF-8).
std::string UserBytes(const QString& text);
