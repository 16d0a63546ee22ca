/*
 * Converts UTF-8 bytes to QString and back; the line form swaps control characters for spaces one
 * for one, so the length stays.
 */
#include "app/DisplayText.h"

QString DisplayText(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString DisplayLine(std::string_view bytes) {
  QString text = DisplayText(bytes);
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) c = u' ';
  return text;
}

std::string UserBytes(const QString& text) { return text.toStdString(); }
