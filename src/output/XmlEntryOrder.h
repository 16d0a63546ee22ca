#pragma once
// The order search engines' schema for a site-map entry wants: loc, lastmod, changefreq,
// priority, then the elements of other namespaces. An entry template (the default one or a
// user's) may name its elements in another order; the validators reject such files.

#include <string>
#include <string_view>

// The template with its loc, lastmod, changefreq and priority elements (each from its
// start tag to its end tag, placeholders and values kept) moved into the schema's order:
// the places where those elements stand are filled in that order, and everything around
// them (line breaks, indentation, other elements) stays where it is.
std::string InSchemaOrder(std::string_view entryTemplate);
