#pragma once
// The maker's web sites, as the About window and the HTML footer show them.

constexpr const char* MakerWebSite = "https://www.varnholt-sitemap.org/";
constexpr const char* MakerToolsSite = "https://tools.varnholt-sitemap.org/";
