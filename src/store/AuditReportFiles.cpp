/*
 * Writes two CSV reports of one stored run. Each save function gives SaveRows a reader over the
 * store; SaveRows sends the header first, then the reader passes each row through its line builder
 * into the same stream, and the save is committed only when the reading went through. The line
 * builders only return text, so they can be called without a save.
 */
#include "store/AuditReportFiles.h"

#include "output/CsvField.h"
#include "output/HttpDate.h"
#include "output/StreamedSave.h"

// The 13 names must stand in the order in which UrlReportLine appends its fields.
const char* const UrlReportHeader =
    "url,final_url,status,listed,reason,depth,title,lastmod,content_type,bytes,response_ms,inlinks,first_referrer\r\n";
const char* const BrokenLinksHeader = "from,to,status,link_text\r\n";

namespace {

// A missing number leaves the field empty, which differs from zero: unknown bytes give ",,", a
// known 0 gives ",0,".
void AppendNumber(std::string& line, const std::optional<std::int64_t>& number) {
  if (number) line += std::to_string(*number);
}

// The rows go out as they are read; a failed read or write ends the save with its reason.
template <typename ForEach>
TSaveResult SaveRows(const std::string& path, const char* header, ForEach&& forEach) {
  // The early return below leaves without Commit, the step that finishes the save.
  TStreamedSave save(path);
  save.Write(header);
  std::string problem;
  if (!forEach(save, problem)) {
    TSaveResult failed;
    failed.Error = "Cannot save \"" + path + "\": " + problem;
    return failed;
  }
  return save.Commit();
}

}  // namespace

std::string UrlReportLine(const TReportedUrl& row) {
  const TUrlFacts& facts = row.Facts;
  std::string line;
  AppendCsvField(line, facts.Url);
  line += ',';
  AppendCsvField(line, facts.FinalUrl);
  line += ',';
  if (facts.Status != 0) line += std::to_string(facts.Status);
  // The literals carry the commas on both sides: status 200 and a listed page give "200,yes,".
  line += facts.Listed() ? ",yes," : ",no,";
  AppendCsvField(line, NotListedReason(facts));
  line += ',';
  line += std::to_string(facts.Depth);
  line += ',';
  AppendCsvField(line, facts.Title);
  line += ',';
  if (facts.Lastmod) line += FormatW3cDatetime(*facts.Lastmod);
  line += ',';
  AppendCsvField(line, facts.ContentType);
  line += ',';
  AppendNumber(line, facts.Bytes);
  line += ',';
  AppendNumber(line, facts.ResponseMs);
  line += ',';
  line += std::to_string(row.Inlinks);
  line += ',';
  AppendCsvField(line, facts.Referrer);
  line += "\r\n";
  return line;
}

std::string BrokenLinkLine(const TBrokenLink& link) {
  std::string line;
  AppendCsvField(line, link.From);
  line += ',';
  AppendCsvField(line, link.To);
  line += ',';
  // A 404 is written as "404"; a status below 400, 0 included, gives the reason in words.
  if (link.Status >= 400) line += std::to_string(link.Status);
  else AppendCsvField(line, NotListedReason(link.Verdict, {}, link.Failure));
  line += ',';
  AppendCsvField(line, link.Text);
  line += "\r\n";
  return line;
}

TSaveResult SaveUrlReport(TStoreReports& reports, std::int64_t runId, const std::string& path) {
  return SaveRows(path, UrlReportHeader, [&](TStreamedSave& save, std::string& problem) {
    return reports.ForEachUrl(runId, [&](const TReportedUrl& row) { save.Write(UrlReportLine(row)); }, problem);
  });
}

TSaveResult SaveBrokenLinks(TStoreReports& reports, std::int64_t runId, const std::string& path) {
  return SaveRows(path, BrokenLinksHeader, [&](TStreamedSave& save, std::string& problem) {
    return reports.ForEachBrokenLink(runId, [&](const TBrokenLink& link) { save.Write(BrokenLinkLine(link)); },
                                     problem);
  });
}
