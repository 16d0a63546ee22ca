#pragma once
// Language versions as search engines take them: a page's hreflang alternate counts only
// when its code is a language code and the page it names names it back. Pages joined by such
// reciprocal pairs form one set, and each page of a set lists every version of the set,
// itself included.

#include <string>
#include <string_view>
#include <vector>

#include "output/PageExtras.h"

// "x-default", or an ISO 639-1 language with an optional ISO 15924 script and an optional
// ISO 3166-1 alpha-2 region ("de", "de-AT", "zh-Hant", "zh-Hant-TW"), letter case ignored.
bool IsHreflangCode(std::string_view code);

// Replaces the alternates each page of extras declares by the ones its site-map entry lists
// (none for a page whose versions are not confirmed), and gives what was left out and why,
// one line each. The pages of extras are the listed pages.
std::vector<std::string> SettleLanguageVersions(TSitemapExtras& extras);
