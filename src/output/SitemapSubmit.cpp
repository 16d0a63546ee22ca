/*
 * Builds the advice shown after a save from the saved paths and the publishing prefix. It relies
 * on saving order, taking the last XML path as the index, and gives an empty string when there is
 * nothing to submit.
 */
#include "output/SitemapSubmit.h"

#include "output/SitemapSet.h"

namespace {

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SitemapSubmitText(TSitemapFormat format, const std::vector<std::string>& paths, std::string_view prefix) {
  if (paths.empty() || (format != TSitemapFormat::Xml && format != TSitemapFormat::Text)) return {};
  std::string text;
  std::vector<std::string> published;
  if (format == TSitemapFormat::Xml) {
    // The index is saved last; its parts need not be submitted one by one.
    const std::string index = FileName(paths.back());
    // A lone file is no index, so this sentence is left out. With four paths the count is 4 - 1 =
    // 3 parts.
    if (paths.size() > 1)
      text = "Submit " + index + " (the index of its " + std::to_string(paths.size() - 1) + " parts) to search engines.\n";
    published.push_back(PublishedSitemapUrl(prefix, paths.back()));
  } else {
    for (const std::string& path : paths) published.push_back(PublishedSitemapUrl(prefix, path));
  }
  text += published.size() == 1 ? "Add this line to robots.txt:" : "Add these lines to robots.txt:";
  for (const std::string& url : published) text += "\nSitemap: " + url;
  return text;
}
