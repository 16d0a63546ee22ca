/*
 * Builds one line of JSON by appending to a string, from the crawl's counters and its elapsed
 * time. Failures appear twice: as a total and split by reason.
 */
#include "cli/ProgressJson.h"

#include <cstdio>
#include <utility>

#include "publish/JsonText.h"

std::string ProgressJsonLine(const std::string& site, const char* state, const TCrawlProgress& progress) {
  const TCrawlCounts& counts = progress.Counts;
  const std::pair<const char*, std::size_t> reasons[] = {
      {"refused", counts.Refused},
      {"host_not_found", counts.HostNotFound},
      {"tls", counts.Tls},
      {"timed_out", counts.TimedOut},
      {"reset", counts.Reset},
      {"truncated", counts.Truncated},
      {"proxy_auth", counts.ProxyAuth},
      {"header_too_large", counts.HeaderTooLarge},
      {"redirect_refused", counts.RedirectRefused},
      {"too_many_redirects", counts.TooManyRedirects},
      {"retries_exhausted", counts.RetriesExhausted},
      {"other", counts.OtherFailure},
  };
  // "site" has to stay the first key, without spaces: the site batch recognises a progress line by
  // exactly this beginning.
  std::string json = "{\"site\":";
  AppendJsonString(json, site);
  json += ",\"state\":";
  AppendJsonString(json, state);
  json += ",\"listed\":" + std::to_string(progress.Indexed);
  json += ",\"queued\":" + std::to_string(progress.Queued);
  json += ",\"failed\":" + std::to_string(counts.Failed());
  json += ",\"failed_by_reason\":{";
  bool first = true;
  for (const auto& [name, count] : reasons) {
    // Reasons without a failure are left out, so the object is empty when nothing failed.
    if (count == 0) continue;
    json += first ? "\"" : ",\"";
    json += name;
    json += "\":" + std::to_string(count);
    first = false;
  }
  const double seconds = static_cast<double>(progress.ElapsedMs) / 1000.0;
  char rate[32];
  // 30 pages in 12000 ms give 12.0 seconds and a rate of 2.5; at zero elapsed time the rate is 0.0
  // instead of a division by zero.
  std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? static_cast<double>(progress.Indexed) / seconds : 0.0);
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
  json += "},\"pages_per_s\":";
  json += rate;
  json += ",\"elapsed_s\":";
  json += elapsed;
  return json += '}';
}
