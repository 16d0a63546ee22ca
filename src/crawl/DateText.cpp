/*
 * Reads the local date on each call, so the text changes at midnight.
 */
#include "crawl/DateText.h"

#include <QDate>
#include <QLocale>

std::string TodayDateText() {
  return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}
