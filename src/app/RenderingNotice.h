#pragma once
// What the end-of-crawl notice says of rendering: how many pages seem to need JavaScript
// (in the window's own words for turning rendering on) or how many were rendered, then the
// first pages whose rendering failed.

#include <QString>

class TCrawlEngine;

// Empty when the crawl rendered nothing and found no page that seems to need it.
QString RenderingDetails(const TCrawlEngine& engine);
