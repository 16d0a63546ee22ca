#include <string>

#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"
#include "output/UrlForFile.h"

namespace {

constexpr std::string_view LinkPattern = "<a href=\"@@@url\">@@@caption</a><br>";

// One link line: the link pattern filled with "@@@url" first and "@@@caption" in that result,
// so a URL holding "@@@caption" gets it filled as well. Title and URL are escaped so a page
// cannot inject markup.
// The URL goes in its file form (see UrlForFile.h); the title is UTF-8, as the page declares.
void AppendLink(std::string& links, const TResultRow& row, TLinkText linkText, std::string& url) {
  const bool titleLink = linkText == TLinkText::Title;
  url.clear();
  AppendFileUrl(url, row.Url);
  if (url.find('@') == std::string::npos) {
    // Without '@' in the URL the only "@@@caption" is the pattern's own.
    links.append("<a href=\"");
    AppendEscapedHtml(links, url);
    links.append("\">");
    AppendEscapedHtml(links, titleLink ? std::string_view(row.Title) : std::string_view(url));
    links.append("</a><br>");
  } else {
    const std::string link = FillPlaceholder("@@@url", EscapeHtmlText(url), LinkPattern);
    links.append(FillPlaceholder("@@@caption", EscapeHtmlText(titleLink ? std::string_view(row.Title) : url), link));
  }
  links.append("\r\n");
}

}  // namespace

std::string BuildHtmlSitemap(const TResultRows& rows, std::size_t pageCount, std::string_view pageTemplate,
                             std::string_view dateText, TLinkText linkText) {
  std::size_t estimate = 0;
  for (const TResultRow& row : rows)
    estimate += LinkPattern.size() + row.Url.size() + (linkText == TLinkText::Title ? row.Title : row.Url).size();
  std::string links;
  links.reserve(estimate + estimate / 16);
  std::string url;
  for (const TResultRow& row : rows) AppendLink(links, row, linkText, url);

  std::string page = RejoinLines(pageTemplate);
  page = RejoinLines(FillPlaceholder("@@@date", dateText, page));
  page = RejoinLines(FillPlaceholder("@@@pages", std::to_string(pageCount) + " pages indexed", page));
  // "@@@linkovi" ("the links", untranslated like the rest of the system's template words)
  // marks where the links go. They go in last, so placeholders inside titles or URLs are
  // never filled. The page is
  // cut at "@@@linkovi" and joined into lines as it is filled, so the long links text is
  // copied once.
  const TTemplatePieces filled("@@@linkovi", page);
  TLineJoiner joiner(filled.FilledSize(links.size()));
  filled.AppendFilled(joiner, links);
  return joiner.Finish();
}
