#pragma once
// The date an HTML site map shows: today, in the system locale's short form, UTF-8.
#include <string>

std::string TodayDateText();
