#pragma once
// The audit report's two CSV files (UTF-8, a header line, CR LF; gzip-compressed when the
// name ends in ".gz"), written row by row from the crawl store and saved atomically.
//   --report:       url, final_url, status, listed, reason, depth, title, lastmod,
//                   content_type, bytes, response_ms, inlinks, first_referrer
//   --broken-links: from, to, status (or the reason when there is none), link_text

#include <cstdint>
#include <string>

#include "output/SaveFile.h"
#include "store/StoreReports.h"

TSaveResult SaveUrlReport(TStoreReports& reports, std::int64_t runId, const std::string& path);
TSaveResult SaveBrokenLinks(TStoreReports& reports, std::int64_t runId, const std::string& path);

// One line of each file, as written (for the window's views and the tests).
std::string UrlReportLine(const TReportedUrl& row);
std::string BrokenLinkLine(const TBrokenLink& link);
extern const char* const UrlReportHeader;
extern const char* const BrokenLinksHeader;
