#pragma once
// TPageRenderer: renders pages that need JavaScript in a browser engine and gives back the
// DOM as it stands once the page has settled, as HTML text that the crawl reads as it reads
// any page. The engine knows only this interface; the browser behind it lives in src/render/
// and is made by the front end (TCrawlServices::MakeRenderer).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlLimits.h"

// --render-js: which pages are rendered.
enum class TRenderMode {
  Never,   // none; pages that look like shells are only counted
  Auto,    // those whose HTML looks like a shell (ShellTest.h)
  Always,  // every page read
};

struct TRenderSettings {
  TRenderMode Mode = TRenderMode::Never;
  // Hosts besides the crawled site whose scripts and data a rendered page may fetch.
  std::vector<std::string> AllowHosts;
  int TimeoutSeconds = RenderTimeoutRange.Default;
  int Clients = RenderClientsRange.Default;  // pages rendered at once
};

struct TRenderJob {
  std::uint64_t Ticket = 0;  // the engine's mark of the page; never 0
  std::string Url;           // the URL that answered
  std::string Body;          // the page as fetched: the browser is given it, not fetching it again
  std::string ContentType;
};

struct TRenderResult {
  std::uint64_t Ticket = 0;
  bool Ok = false;
  std::string Html;     // the rendered DOM, serialised
  std::string Failure;  // why it failed, for "render failed: ..."
  std::size_t Blocked = 0;  // requests of the page that were refused
};

class TPageRenderer {
 public:
  virtual ~TPageRenderer() = default;

  // Starts rendering; at most Settings().Clients jobs are given at once. The result comes
  // through OnRendered, posted through the event loop, never inside this call.
  virtual void Render(TRenderJob job) = 0;
  // Ends every rendering at once; none of them reports.
  virtual void AbortAll() = 0;

  // The engine's answer to a request of a rendered page for a URL of the crawled site or of
  // an allowed host: whether it may be fetched (robots.txt). Set by the engine.
  std::function<bool(std::string_view url)> MayFetch;
  // A rendering ended. Set by the engine.
  std::function<void(TRenderResult result)> OnRendered;
};

using TPageRendererFactory = std::function<std::unique_ptr<TPageRenderer>(const TRenderSettings& settings)>;
