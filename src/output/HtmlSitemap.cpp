#include <string>

#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"

namespace {

constexpr std::string_view LinkPattern = "<a href=\"@@@url\">@@@caption</a><br>";

}  // namespace

std::string BuildHtmlSitemap(const TResultRows& rows, std::size_t pageCount, std::string_view pageTemplate,
                             std::string_view dateText, TLinkText linkText) {
  // One link per row; titles and URLs are escaped so a page cannot inject markup.
  std::string links;
  for (const TResultRow& row : rows) {
    const std::string url = EscapeHtmlText(row.Url);
    const std::string caption = linkText == TLinkText::Title ? EscapeHtmlText(row.Title) : url;
    links += FillPlaceholder("@@@caption", caption, FillPlaceholder("@@@url", url, LinkPattern));
    links += "\r\n";
  }

  std::string page = RejoinLines(pageTemplate);
  page = RejoinLines(FillPlaceholder("@@@date", dateText, page));
  page = RejoinLines(FillPlaceholder("@@@pages", std::to_string(pageCount) + " pages indexed", page));
  // The links go in last, so placeholders inside titles or URLs are never filled.
  return RejoinLines(FillPlaceholder("@@@linkovi", links, page));
}
