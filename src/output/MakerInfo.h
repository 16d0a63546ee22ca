#pragma once
// The product's name and its maker's web sites, as the About window and the HTML footer show them.

constexpr const char* ProductName = "Varnholt Sitemap Generator";
constexpr const char* MakerWebSite = "https://www.varnholt-sitemap.org/";
constexpr const char* MakerToolsSite = "https://tools.varnholt-sitemap.org/";
