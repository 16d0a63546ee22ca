// Rendering pages that need JavaScript: a page read whose HTML looks like a shell (or every
// page, with --render-js always) waits for the browser engine, and the DOM it gives back is
// read in place of the HTML. Pages rendered finish in the order their renderings end, not in
// the order they arrived; a failed rendering counts the page as failed and its HTML's links
// are followed all the same.
#include <algorithm>
#include <exception>
#include <utility>

#include "crawl/CrawlEngine.h"
#include "discovery/SameSite.h"
#include "discovery/Url.h"

bool TCrawlEngine::WantsRendering(const TPageFacts& facts) {
  const bool shell = LooksLikeShell(facts.Shell, facts.Links.size());
  if (shell) ++LastReport.Counts.ShellPages;
  if (Rows.size() >= PageLimit) return false;  // nothing more is listed
  switch (CrawlFields.Render.Mode) {
    case TRenderMode::Never: return false;
    case TRenderMode::Auto: return shell && Renderer != nullptr;
    case TRenderMode::Always: return Renderer != nullptr;
  }
  return false;
}

void TCrawlEngine::PrepareRenderer() {
  const TRenderSettings& wanted = CrawlFields.Render;
  if (wanted.Mode == TRenderMode::Never || !Services.MakeRenderer) {
    Renderer.reset();
    return;
  }
  const bool same = Renderer != nullptr && RendererMadeWith.AllowHosts == wanted.AllowHosts &&
                    RendererMadeWith.TimeoutSeconds == wanted.TimeoutSeconds && RendererMadeWith.Clients == wanted.Clients;
  if (same) return;
  TRenderSettings settings = wanted;
  settings.Clients = RenderClientsRange.Clamp(settings.Clients);
  settings.TimeoutSeconds = RenderTimeoutRange.Clamp(settings.TimeoutSeconds);
  Renderer = Services.MakeRenderer(settings);
  RendererMadeWith = wanted;
  if (Renderer == nullptr) return;
  Renderer->MayFetch = [this](std::string_view url) { return RenderMayFetch(url); };
  // Rendering reports through the event loop already; a result of an ended rendering (a
  // pause, a fresh Start) finds no page and changes nothing.
  Renderer->OnRendered = [this](TRenderResult result) { PageRendered(std::move(result)); };
}

void TCrawlEngine::QueueRendering(TPendingPage page, TPageDone& read) {
  TRenderWait wait;
  wait.Page = std::move(page);
  wait.Read.Ticket = read.Ticket;
  wait.Read.Facts = read.Facts;
  wait.Read.Links = read.Links;
  wait.Read.Body = read.Body;  // the browser is given the page as fetched
  RenderQueue.push_back(std::move(wait));
  StartRenderings();
}

void TCrawlEngine::StartRenderings() {
  if (Renderer == nullptr) return;
  const std::size_t most = static_cast<std::size_t>(RenderClientsRange.Clamp(CrawlFields.Render.Clients));
  while (!RenderQueue.empty() && Rendering.size() < most && !Stopped) {
    TRenderWait wait = std::move(RenderQueue.front());
    RenderQueue.pop_front();
    TRenderJob job;
    job.Ticket = wait.Read.Ticket;
    job.Url = wait.Page.Answer.FinalUrl.empty() ? wait.Page.Entry.Url : wait.Page.Answer.FinalUrl;
    job.Body = std::move(wait.Read.Body);
    job.ContentType = "text/html";
    Rendering.emplace(job.Ticket, std::move(wait));
    Renderer->Render(std::move(job));
  }
}

void TCrawlEngine::PageRendered(TRenderResult result) {
  auto found = Rendering.find(result.Ticket);
  if (found == Rendering.end()) return;  // ended by a pause or a fresh Start
  TRenderWait wait = std::move(found->second);
  Rendering.erase(found);
  TCrawlCounts& counts = LastReport.Counts;
  counts.RenderBlocked += result.Blocked;
  try {
    if (result.Ok) {
      ++counts.Rendered;
      TPageDone rendered;
      rendered.Ticket = wait.Read.Ticket;
      RenderedReading.Read(result.Html, "text/html; charset=utf-8", rendered.Facts, Recorder != nullptr);
      // Its links are tested here, against the rules as they stand.
      ProcessPage(wait.Page, rendered);
    } else {
      ++counts.RenderFailed;
      const std::string& url = wait.Page.Entry.Url;
      if (RenderFailures.size() < MaxRenderMessages) RenderFailures.push_back("render failed: " + url + ": " + result.Failure);
      // The page is not listed, but the links its HTML had are followed.
      const std::string& finalUrl = wait.Page.Answer.FinalUrl.empty() ? url : wait.Page.Answer.FinalUrl;
      Admitted.Clear();
      if (wait.Read.Links.Rules && wait.Read.Links.Rules == LinkRules) {
        AdmitUnvisitedCandidates(wait.Read.Links.Candidates, Visited, Admitted);
      } else {
        AdmitPageLinks(wait.Read.Facts.Links, finalUrl, wait.Page.Entry.Depth, Admission, Visited, SkipExt, Admitted,
                       wait.Read.Facts.BaseHref);
      }
      if (Recorder != nullptr) {
        TPageRecord record = PageRecordOf(wait.Page, wait.Read);
        record.Links.assign(Admitted.begin(), Admitted.end());
        Recorder->EntryFinished(record);
      }
      if (Rows.size() < PageLimit) QueueAdmittedLinks(wait.Page.Entry.Depth + 1);
      ReportProgress(TProgressCause::PageDone);
    }
  } catch (const std::exception&) {
    // Whatever went wrong with this page, the crawl goes on.
  }
  StartRenderings();
  if (!Stopped && CrawlRunning && !DispatchQueue()) ReportEndOfCrawl();
}

// A rendered page may fetch from the crawled site and the allowed hosts only, and from the
// site only what robots.txt lets the crawl fetch.
bool TCrawlEngine::RenderMayFetch(std::string_view url) const {
  const TUrl parsed = TUrl::FromText(url);
  if (parsed.IsEmpty()) return false;
  const std::string_view host = parsed.Host();
  const std::vector<std::string>& allowed = CrawlFields.Render.AllowHosts;
  if (std::find(allowed.begin(), allowed.end(), host) != allowed.end()) return true;
  if (!IsSameSite(TUrl::FromText(Admission.StartingUrl).Host(), host)) return false;
  return !CrawlFields.Rules.ObeyRobots || Robots.KnownAllowed(parsed.Text());
}

void TCrawlEngine::EndRenderings(bool requeue) {
  if (Renderer != nullptr) Renderer->AbortAll();
  if (requeue) {
    auto requeueEntry = [this](const TRenderWait& wait) {
      Queue.Add(wait.Page.Entry);
      Requeued.Add(wait.Page.Entry);
    };
    for (const TRenderWait& wait : RenderQueue) requeueEntry(wait);
    for (const auto& [ticket, wait] : Rendering) requeueEntry(wait);
  }
  RenderQueue.clear();
  Rendering.clear();
}
