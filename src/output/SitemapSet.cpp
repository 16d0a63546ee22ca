#include "output/SitemapSet.h"

#include <algorithm>
#include <utility>

#include "output/Gzip.h"
#include "output/MarkupEscape.h"
#include "output/TemplateText.h"
#include "output/UrlForFile.h"
#include "output/XmlSitemapParts.h"

namespace {

// Whether every line break of the text is already CR LF, so joining its lines keeps it.
bool HasOnlyCrLf(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name as it goes into an address: bytes that are not allowed in a path segment are
// percent-encoded.
std::string EncodePathSegment(std::string_view name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos;
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 15]);
    }
  }
  return out;
}

// A file gets its final bytes: compressed when the set's name asks for it. Each part is
// compressed as soon as it is made, so the uncompressed set is never held whole.
class TSetFinisher {
 public:
  explicit TSetFinisher(const std::string& path) : Path(path), Gzip(IsGzipPath(path)) {}
  TFileBytes Make(std::string filePath, std::string bytes) {
    if (Gzip && !Failed) {
      std::optional<std::string> compressed = GzipBytes(bytes);
      if (compressed) bytes = std::move(*compressed);
      else Failed = true;
    }
    return {std::move(filePath), std::move(bytes)};
  }
  TSitemapSet Finish(std::vector<TFileBytes> files) const {
    TSitemapSet set;
    if (Failed) set.Error = "Cannot save \"" + Path + "\": compression failed";
    else set.Files = std::move(files);
    return set;
  }

 private:
  const std::string& Path;
  bool Gzip;
  bool Failed = false;
};

// Gathers the parts of a set row by row: a new part starts when the next row would break a
// limit of the current one. rowText(i, out) puts row i's text in out; partSize(n) is the
// size of a part whose rows' texts take n bytes; makeFile(text) turns a part's text into
// its file as soon as the part is complete.
template <typename TRowText, typename TPartSize, typename TMakeFile>
std::vector<TFileBytes> SplitIntoParts(std::size_t rowCount, const TSitemapLimits& limits, TRowText rowText,
                                       TPartSize partSize, TMakeFile makeFile) {
  std::vector<TFileBytes> files;
  std::string part, text;
  std::size_t rowsInPart = 0;
  for (std::size_t i = 0; i < rowCount; ++i) {
    text.clear();
    rowText(i, text);
    // Room for a part as large as the rows ahead would make it, guessed from the first row
    // and never more than a full part of the protocol's size.
    if (i == 0) {
      constexpr std::size_t MostReserved = 64u << 20;
      part.reserve(std::min({limits.MaxBytes, MostReserved, std::min(limits.MaxRows, rowCount) * (text.size() + 16)}));
    }
    if (rowsInPart > 0 && (rowsInPart >= limits.MaxRows || partSize(part.size() + text.size()) > limits.MaxBytes)) {
      files.push_back(makeFile(part));
      part.clear();
      rowsInPart = 0;
    }
    part += text;
    ++rowsInPart;
  }
  files.push_back(makeFile(part));
  return files;
}

}  // namespace

namespace {

// Where a part's number goes in path: the name up to its extension ("map" of "map.xml.gz").
std::size_t PartInsertPosition(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t end = path.size();
  if (IsGzipPath(path) && end - nameStart > 3) end -= 3;
  std::size_t dot = end == 0 ? std::string::npos : path.rfind('.', end - 1);
  if (dot == std::string::npos || dot <= nameStart || end == nameStart) dot = end;  // no extension
  return dot;
}

bool AllOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!test(c)) return false;
  return true;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string SitemapPartPath(const std::string& path, std::size_t number, std::string_view tag) {
  const std::size_t dot = PartInsertPosition(path);
  std::string part = path.substr(0, dot) + "-";
  if (!tag.empty()) part.append(tag).append("-");
  return part + std::to_string(number) + path.substr(dot);
}

bool IsSitemapPartName(const std::string& path, std::string_view name, bool& tagged) {
  const std::size_t dot = PartInsertPosition(path);
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view stem = std::string_view(path).substr(nameStart, dot - nameStart);
  const std::string_view extension = std::string_view(path).substr(dot);
  if (name.size() <= stem.size() + 1 + extension.size() || !name.starts_with(stem) || name[stem.size()] != '-' ||
      !name.ends_with(extension))
    return false;
  std::string_view middle = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
  tagged = middle.size() > PartTagSize + 1 && middle[PartTagSize] == '-' &&
           AllOf(middle.substr(0, PartTagSize), IsLowerHex);
  if (tagged) middle.remove_prefix(PartTagSize + 1);
  return AllOf(middle, IsDigit) && middle.front() != '0';
}

std::string SitemapLocationPrefix(std::string_view startUrl, std::string_view publishedAt) {
  std::string prefix;
  if (!publishedAt.empty()) {
    prefix.assign(publishedAt);
  } else {
    const std::size_t scheme = startUrl.find("://");
    const std::size_t end = scheme == std::string_view::npos ? 0 : startUrl.find_first_of("/?#", scheme + 3);
    prefix.assign(startUrl.substr(0, end));
    // A user name and password in the starting URL never go into a published file.
    const std::size_t at = prefix.rfind('@');
    if (scheme != std::string_view::npos && at != std::string::npos && at > scheme)
      prefix.erase(scheme + 3, at - scheme - 2);
  }
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  return prefix;
}

std::string BuildSitemapIndex(const std::vector<std::string>& locations) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\r\n";
  for (const std::string& location : locations) {
    out += "<sitemap><loc>";
    AppendEscapedXml(out, location);
    out += "</loc></sitemap>\r\n";
  }
  out += "</sitemapindex>\r\n";
  return out;
}

TSitemapSet BuildXmlSitemapSet(const TResultRows& rows, std::string_view headerTemplate,
                               std::string_view entryTemplate, const std::string& path,
                               std::string_view locationPrefix, const TSitemapLimits& limits,
                               std::string_view partTag, const TSitemapExtras* extras) {
  // Each entry is built with its line breaks as the whole file would have them, so the
  // size of a part is known before it is put together.
  // A URL in its file form and a date hold no line break, so an entry's line breaks are its
  // template's: entries of a template joined with CR LF need no second look.
  TXmlEntryWriter writer(entryTemplate, extras);
  const bool joinedTemplate = HasOnlyCrLf(entryTemplate);
  const auto entryText = [&](std::size_t i, std::string& out) {
    writer.Append(out, rows[i]);
    if (!joinedTemplate && !HasOnlyCrLf(out)) out = RejoinLines(out);
  };
  const TTemplatePieces header("@@@links", RejoinLines(HeaderWithExtrasNamespaces(headerTemplate, extras)));
  const auto partSize = [&header](std::size_t entriesSize) { return header.FilledSize(entriesSize); };
  TSetFinisher finisher(path);
  std::size_t number = 0;
  std::vector<TFileBytes> files =
      SplitIntoParts(rows.size(), limits, entryText, partSize, [&](const std::string& part) {
        // The header's lines are joined and every entry's are, so filling it keeps them joined.
        std::string file;
        file.reserve(header.FilledSize(part.size()));
        header.AppendFilled(file, part);
        return finisher.Make(SitemapPartPath(path, ++number, partTag), std::move(file));
      });
  if (files.size() == 1) {
    files.front().Path = path;
  } else {
    std::vector<std::string> locations;
    for (const TFileBytes& part : files)
      locations.push_back(PublishedSitemapUrl(locationPrefix, part.Path));
    files.push_back(finisher.Make(path, BuildSitemapIndex(locations)));
  }
  return finisher.Finish(std::move(files));
}

TSitemapSet BuildTextSitemapSet(const TResultRows& rows, const std::string& path, const TSitemapLimits& limits) {
  // Each row is its URL in its file form and CR LF.
  const auto lineText = [&rows](std::size_t i, std::string& out) {
    AppendFileUrl(out, rows.Url(i));
    out.append("\r\n");
  };
  TSetFinisher finisher(path);
  std::size_t number = 0;
  std::vector<TFileBytes> files = SplitIntoParts(
      rows.size(), limits, lineText, [](std::size_t size) { return size; },
      [&](const std::string& part) { return finisher.Make(SitemapPartPath(path, ++number), part); });
  if (files.size() == 1) files.front().Path = path;
  return finisher.Finish(std::move(files));
}

TSitemapSet BuildSingleFileSet(const std::string& path, std::string bytes) {
  TSetFinisher finisher(path);
  std::vector<TFileBytes> files;
  files.push_back(finisher.Make(path, std::move(bytes)));
  return finisher.Finish(std::move(files));
}

TSaveResult SaveSitemapSet(const TSitemapSet& set) {
  if (!set.Ok()) return {false, set.Error};
  return SaveFileSet(set.Files);
}

std::string PublishedSitemapUrl(std::string_view prefix, const std::string& path) {
  return std::string(prefix) + EncodePathSegment(NameOf(path));
}
