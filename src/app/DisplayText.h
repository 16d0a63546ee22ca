#pragma once
// Text as the layers below hold it (UTF-8), turned into text a person can read. Bytes that
// are not well-formed UTF-8 show as U+FFFD.

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

QString DisplayText(std::string_view bytes);
// DisplayText for one line of a list or status bar: control characters become spaces.
QString DisplayLine(std::string_view bytes);
// Text typed by the user, as bytes for the layers below (UTF-8).
std::string UserBytes(const QString& text);
