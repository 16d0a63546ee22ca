#pragma once
// The crawl settings a user can set, each with its bounds and default, defined here once:
// the engine clamps to them, the command line's --help and messages and the window's fields
// are built from them, and a test checks the manual page against them.

#include <algorithm>
#include <cstddef>

struct TSettingRange {
  int Min;
  int Max;
  int Default;

  // A value outside the range counts as its nearest bound.
  constexpr int Clamp(int value) const { return std::clamp(value, Min, Max); }
};

// The pool's size: clients that can fetch at once.
constexpr int MaxClientSlots = 30;

// "Max threads to run:", --threads: the clients that fetch at once.
constexpr TSettingRange ClientCountRange{1, MaxClientSlots, 10};
// "Timeout (seconds):", --timeout: a request older than this is aborted.
constexpr TSettingRange TimeoutSecondsRange{5, 300, 60};
// "Max pages:", --max-pages: the most rows a crawl lists.
constexpr TSettingRange MaxPagesRange{1, 100000000, 1000000};
// "Delay between requests (ms)", --delay: between the starts of two requests to one host.
constexpr TSettingRange DelayMsRange{0, 60000, 0};

// --render-clients: pages rendered at once by the browser engine.
constexpr TSettingRange RenderClientsRange{1, 16, 4};
// --render-timeout: seconds a page may take to render, from its navigation to its links.
constexpr TSettingRange RenderTimeoutRange{1, 120, 15};

// "Searching depth:", --depth: no limit (the default) or at most this many links from the
// starting page, 0 being the starting page alone.
constexpr int MaxDepthLimit = 10;

// How often a URL answered with 429 or 503 is asked again.
constexpr int DefaultRetries = 3;

constexpr std::size_t DefaultMaxPages = static_cast<std::size_t>(MaxPagesRange.Default);
