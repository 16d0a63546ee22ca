#pragma once
// The four site-map writers as pure functions from rows (in display order), page count,
// template texts and date text to the bytes of the file.

#include <cstddef>
#include <string>
#include <string_view>

#include "output/ResultRows.h"

extern const char* const DefaultPageTemplate;    // 21 lines, each with CR LF
extern const char* const DefaultHeaderTemplate;  // 8 lines
extern const char* const DefaultEntryTemplate;   // 6 lines

enum class TLinkText { Url, Title };

std::string BuildHtmlSitemap(const TResultRows& rows, std::size_t pageCount, std::string_view pageTemplate,
                             std::string_view dateText, TLinkText linkText);
struct TSitemapExtras;
// extras: the language versions and images its entries list, or none.
std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate, const TSitemapExtras* extras = nullptr);
std::string BuildTextSitemap(const TResultRows& rows);
