/*
 * Adds language versions and images to an XML site map. The flags in TSitemapExtras steer both
 * halves, the namespace declarations in the header and the elements of each page, so the same
 * extras must be passed to both or a prefix is used undeclared.
 */
#include "output/PageExtras.h"

#include "output/MarkupEscape.h"
#include "output/UrlForFile.h"

// The pointer refers into Pages and holds until that entry is removed or the map is destroyed;
// null means the URL has no extras.
const TPageExtras* TSitemapExtras::Find(std::string_view url) const {
  const auto found = Pages.find(std::string(url));
  return found == Pages.end() ? nullptr : &found->second;
}

namespace {

constexpr std::string_view XhtmlNamespace = "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"";
constexpr std::string_view ImageNamespace = "xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\"";

void AppendEscapedUrl(std::string& out, std::string_view url) {
  std::string fileForm;
  AppendFileUrl(fileForm, url);
  AppendEscapedXml(out, fileForm);
}

}  // namespace

std::string HeaderWithExtrasNamespaces(std::string_view headerTemplate, const TSitemapExtras* extras) {
  std::string header(headerTemplate);
  if (extras == nullptr) return header;
  const std::size_t urlset = header.find("<urlset");
  if (urlset == std::string::npos) return header;
  // Just past the 7 characters of "<urlset", so the declarations come before the attributes
  // already there.
  std::size_t at = urlset + 7;
  // Each declaration on a line of its own, as the default header declares its namespaces.
  for (const auto& [wanted, name] : {std::pair{extras->ListsAlternates, XhtmlNamespace},
                                     std::pair{extras->ListsImages, ImageNamespace}}) {
    // Searches for the name before '=' alone, such as "xmlns:xhtml", whatever its value, because a
    // repeated attribute would make the XML malformed.
    if (!wanted || header.find(name.substr(0, name.find('='))) != std::string::npos) continue;
    const std::string line = "\r\n  " + std::string(name);
    header.insert(at, line);
    at += line.size();
  }
  return header;
}

void AppendExtrasElements(std::string& out, const TSitemapExtras& extras, const TPageExtras& page) {
  if (extras.ListsAlternates) {
    for (const THreflangLink& link : page.Alternates) {
      out.append("  <xhtml:link rel=\"alternate\" hreflang=\"");
      AppendEscapedXml(out, link.Code);
      out.append("\" href=\"");
      AppendEscapedUrl(out, link.Url);
      out.append("\"/>\r\n");
    }
  }
  if (extras.ListsImages) {
    for (const std::string& image : page.Images) {
      out.append("  <image:image><image:loc>");
      AppendEscapedUrl(out, image);
      out.append("</image:loc></image:image>\r\n");
    }
  }
}
