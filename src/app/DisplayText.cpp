#include "app/DisplayText.h"

#include <array>

namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the five unassigned bytes
// keep their C1 control code points.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

QString DecodeWindows1252(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c <= 0x9F)
      text.append(QChar(Windows1252High[c - 0x80]));
    else
      text.append(QChar(static_cast<char16_t>(c)));
  }
  return text;
}

QString DisplayText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return DecodeWindows1252(bytes);
}

QString DisplayLine(std::string_view bytes) {
  QString text = DisplayText(bytes);
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) c = u' ';
  return text;
}

std::string UserBytes(const QString& text) { return text.toStdString(); }
