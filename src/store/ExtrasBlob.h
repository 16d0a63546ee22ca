#pragma once
// A listed page's extras as the store keeps them, in one value: a byte saying what was
// gathered (1: language versions, 2: images), then the versions (code and URL) and the
// images, each list and each text prefixed by its length as an unsigned LEB128 number.
// Nothing gathered packs to an empty value (stored as NULL).

#include <string>
#include <string_view>

#include "crawl/CrawlRecorder.h"

std::string PackExtras(const TRecordedExtras& extras);
// What a packed value holds; a value cut short or of another form gives nothing gathered, so
// the page is read again in full rather than listed with part of its extras.
TRecordedExtras UnpackExtras(std::string_view packed);
