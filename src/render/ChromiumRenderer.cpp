/*
 * Turns fetched page bodies into rendered HTML in tabs of one Chromium process, driven by
 * asynchronous DevTools messages. Render gives a job to a spare tab or a new one; once the tab is
 * Ready, Navigate starts the page, OnEvent follows its requests and load, and a quiet network or
 * the time limit leads to Serialise and then Finish, which posts the result to OnRendered.
 * Callbacks hold tab ids, not pointers, since a tab may be gone when an answer or timer arrives. A
 * tab serves one job and is then thrown away with its context.
 */
#include "render/ChromiumRenderer.h"

#include <QJsonArray>
#include <QMetaObject>
#include <utility>

#include "render/BrowserLocation.h"

namespace {

// Resource types a rendered page is never given: they cost time and make no links.
bool NeverFetched(const QString& type) {
  static const QStringList types{"Image", "Font", "Media", "Stylesheet", "TextTrack", "Manifest",
                                 "Ping", "CSPViolationReport", "Prefetch", "SignedExchange"};
  return types.contains(type);
}

// outerHTML starts at the html element, so a doctype is not part of the result. A document without
// a root gives an empty string, which still counts as success.
QString SerialiseDom() {
  return QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''");
}

}  // namespace

TChromiumRenderer::TChromiumRenderer(std::string program, const TRenderSettings& settings, QObject* parent)
    : QObject(parent), Settings(settings), Browser(std::move(program)) {
  connect(&Browser, &TDevToolsPipe::Event, this, [this](const QJsonObject& message) { OnEvent(message); });
  connect(&Browser, &TDevToolsPipe::Ended, this, [this](const QString& why) { BrowserEnded(why); });
}

TChromiumRenderer::~TChromiumRenderer() {
  // Browser is destroyed after Tabs and emits Ended when it ends its process; still connected,
  // BrowserEnded would then walk a map that is gone.
  Browser.disconnect(this);
  Tabs.clear();
}

void TChromiumRenderer::Render(TRenderJob job) {
  const std::uint64_t ticket = job.Ticket;
  if (!Browser.Start()) {
    const std::string why = Browser.Problem().toStdString();
    // Posted, not called, so that OnRendered does not run inside Render; Finish reports the same
    // way.
    QMetaObject::invokeMethod(this, [this, ticket, why] {
      if (OnRendered) OnRendered(TRenderResult{ticket, false, {}, why, 0});
    }, Qt::QueuedConnection);
    return;
  }
  TTab* spare = nullptr;
  for (auto& [id, tab] : Tabs) {
    if (tab->HasJob) continue;
    if (spare == nullptr || (tab->Ready && !spare->Ready)) spare = tab.get();
  }
  GiveJob(spare != nullptr ? *spare : OpenTab(), std::move(job));
  TopUpSpares();
}

void TChromiumRenderer::TopUpSpares() {
  if (!Browser.Running()) return;
  std::size_t spares = 0;
  for (const auto& [id, tab] : Tabs)
    if (!tab->HasJob) ++spares;
  // Counts tabs without a job, Ready or not: with Clients at 4 and one spare left, three are
  // opened.
  for (; spares < static_cast<std::size_t>(Settings.Clients); ++spares) OpenTab();
}

// Arms the three timers of a tab for its one job. If the tab is not Ready yet, the last step of
// OpenTab navigates instead, since it finds HasJob set.
void TChromiumRenderer::GiveJob(TTab& tab, TRenderJob job) {
  tab.HasJob = true;
  tab.Job = std::move(job);
  const int id = tab.Id;
  tab.Quiet.setSingleShot(true);
  tab.Quiet.setInterval(QuietMs);
  connect(&tab.Quiet, &QTimer::timeout, this, [this, id] {
    if (TTab* t = TabOf(id)) Serialise(*t);
  });
  tab.Deadline.setSingleShot(true);
  tab.Deadline.setInterval(Settings.TimeoutSeconds * 1000);
  connect(&tab.Deadline, &QTimer::timeout, this, [this, id] {
    // Not settled in time: the DOM as it stands, if the page still answers.
    if (TTab* t = TabOf(id)) Serialise(*t);
  });
  tab.Grace.setSingleShot(true);
  connect(&tab.Grace, &QTimer::timeout, this, [this, id] {
    Finish(id, false, "timed out after " + std::to_string(Settings.TimeoutSeconds) + " s");
    CheckBrowserAnswers();
  });
  // The page's time limit counts from its navigation (Navigate), as a request's counts from the
  // wire: a browser still starting or a page context still being made on a busy machine is
  // not the page's time. Until then the grace timer bounds the preparation too.
  tab.Grace.setInterval(PrepareBoundMs + Settings.TimeoutSeconds * 1000 + SerialiseGraceMs);
  tab.Grace.start();
  if (tab.Ready) Navigate(tab);
}

TChromiumRenderer::TTab* TChromiumRenderer::TabOf(int id) {
  auto found = Tabs.find(id);
  return found == Tabs.end() ? nullptr : found->second.get();
}

// Returns at once with a tab that is not Ready yet. The rest runs as a chain of answers, each step
// needing the id that the one before it returned: context, target, session, then request
// interception.
TChromiumRenderer::TTab& TChromiumRenderer::OpenTab() {
  auto made = std::make_unique<TTab>();
  TTab& tab = *made;
  tab.Id = ++LastTabId;
  const int id = tab.Id;
  Tabs[id] = std::move(made);
  // Each step's answer finds the tab by its id: it may have ended meanwhile.
  auto failed = [this](int tabId, const char* why) {
    TTab* t = TabOf(tabId);
    if (t == nullptr) return;
    if (t->HasJob) return Finish(tabId, false, why);
    Tabs.erase(tabId);  // a spare: the next page opens its own
  };
  Browser.Send("Target.createBrowserContext", {{"disposeOnDetach", true}}, {}, [=, this](const QJsonObject& answer) {
    TTab* t = TabOf(id);
    if (t == nullptr) return;
    t->Context = answer["result"]["browserContextId"].toString();
    if (t->Context.isEmpty()) return failed(id, "the browser made no context for the page");
    Browser.Send("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", t->Context}}, {},
                 [=, this](const QJsonObject& created) {
      TTab* t = TabOf(id);
      if (t == nullptr) return;
      t->Target = created["result"]["targetId"].toString();
      if (t->Target.isEmpty()) return failed(id, "the browser opened no page");
      // flatten puts the session's messages on this same pipe with a top-level sessionId, by which
      // OnEvent finds the tab.
      Browser.Send("Target.attachToTarget", {{"targetId", t->Target}, {"flatten", true}}, {},
                   [=, this](const QJsonObject& attached) {
        TTab* t = TabOf(id);
        if (t == nullptr) return;
        t->Session = attached["result"]["sessionId"].toString();
        if (t->Session.isEmpty()) return failed(id, "the browser gave no session for the page");
        const QJsonArray patterns{QJsonObject{{"urlPattern", "*"}}};
        Browser.Send("Network.enable", {}, t->Session);
        Browser.Send("Page.enable", {}, t->Session);
        // Only this answer makes the tab Ready: a page navigated before interception is on would
        // be fetched from its server instead of being given Job.Body.
        Browser.Send("Fetch.enable", {{"patterns", patterns}}, t->Session, [=, this](const QJsonObject&) {
          TTab* t = TabOf(id);
          if (t == nullptr) return;
          t->Ready = true;
          if (t->HasJob) Navigate(*t);
        });
      });
    });
  });
  return tab;
}

void TChromiumRenderer::Navigate(TTab& tab) {
  tab.Deadline.start();
  // The preparation bound ends here: with a limit of 30 s, Deadline asks for the DOM at 30 s and
  // Grace fails the page at 33 s.
  tab.Grace.setInterval(Settings.TimeoutSeconds * 1000 + SerialiseGraceMs);
  tab.Grace.start();
  Browser.Send("Page.navigate", {{"url", QString::fromStdString(tab.Job.Url)}}, tab.Session);
}

TChromiumRenderer::TTab* TChromiumRenderer::TabOfSession(const QString& session) {
  // Tabs still opening have an empty Session too, so a message without one would match them.
  if (session.isEmpty()) return nullptr;
  for (auto& [id, tab] : Tabs)
    if (tab->Session == session) return tab.get();
  return nullptr;
}

void TChromiumRenderer::OnEvent(const QJsonObject& message) {
  const QString method = message["method"].toString();
  const QJsonObject params = message["params"].toObject();
  if (method == "Target.detachedFromTarget") {
    if (TTab* tab = TabOfSession(params["sessionId"].toString()); tab != nullptr) {
      if (tab->HasJob) Finish(tab->Id, false, "the page was closed");
      else Tabs.erase(tab->Id);
    }
    return;
  }
  TTab* tab = TabOfSession(message["sessionId"].toString());
  // Events of a spare are dropped, so its blank page changes neither Loaded nor InFlight.
  if (tab == nullptr || !tab->HasJob) return;
  if (method == "Fetch.requestPaused") {
    RequestPaused(*tab, params);
  } else if (method == "Network.requestWillBeSent") {
    // A redirect announces the same requestId again; the set keeps it as one request, ended by one
    // erase.
    tab->InFlight.insert(params["requestId"].toString());
    tab->Quiet.stop();
  } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
    tab->InFlight.erase(params["requestId"].toString());
    CheckQuiet(*tab);
  } else if (method == "Page.loadEventFired") {
    tab->Loaded = true;
    CheckQuiet(*tab);
  } else if (method == "Inspector.targetCrashed") {
    Finish(tab->Id, false, "the page's renderer crashed");
  }
}

// A paused request hangs until it is answered, so each path here ends in exactly one of fulfil,
// continue or fail.
void TChromiumRenderer::RequestPaused(TTab& tab, const QJsonObject& params) {
  const QString id = params["requestId"].toString();
  const QString url = params["request"]["url"].toString();
  const QString type = params["resourceType"].toString();
  const bool mainFrame = params["frameId"].toString() == tab.Target;
  // DocumentServed lets this pass once: a page that reloads its own URL is treated below as
  // leaving.
  if (type == "Document" && mainFrame && !tab.DocumentServed && url.toStdString() == tab.Job.Url) {
    // The page itself, as the crawl fetched it: not asked of the server again.
    tab.DocumentServed = true;
    const QJsonArray headers{QJsonObject{{"name", "Content-Type"}, {"value", QString::fromStdString(tab.Job.ContentType)}}};
    const QByteArray body = QByteArray::fromStdString(tab.Job.Body).toBase64();
    Browser.Send("Fetch.fulfillRequest",
                 {{"requestId", id}, {"responseCode", 200}, {"responseHeaders", headers}, {"body", QString::fromLatin1(body)}},
                 tab.Session);
    return;
  }
  // The page navigating itself elsewhere would leave the page that is rendered.
  const bool leavesPage = type == "Document" && mainFrame;
  // The browser's own request for the site's icon ("Other", asking for an image) is no
  // request of the page: refused, not counted.
  const bool icon = type == "Other" && params["request"]["headers"]["Accept"].toString().startsWith("image/");
  // MayFetch comes last, so it is asked only about requests the other tests let through; with no
  // MayFetch set, all are refused.
  const bool allowed = !leavesPage && !icon && !NeverFetched(type) && MayFetch && MayFetch(url.toStdString());
  if (allowed) {
    Browser.Send("Fetch.continueRequest", {{"requestId", id}}, tab.Session);
    return;
  }
  if (!icon) ++tab.Blocked;
  // An aborted navigation keeps the current document, whereas a blocked one would put an error
  // page in its place.
  Browser.Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", leavesPage ? "Aborted" : "BlockedByClient"}},
               tab.Session);
}

void TChromiumRenderer::CheckQuiet(TTab& tab) {
  // Starting a running timer begins it again: loaded at 2.0 s with the last request ending at 2.3
  // s, the page is serialised at 2.8 s.
  if (tab.Loaded && tab.InFlight.empty() && !tab.Serialising) tab.Quiet.start();
}

void TChromiumRenderer::Serialise(TTab& tab) {
  // Quiet and Deadline both lead here, and only the first counts. Grace is left running to bound
  // the wait for the answer.
  if (tab.Serialising || tab.Session.isEmpty()) return;
  tab.Serialising = true;
  tab.Quiet.stop();
  tab.Deadline.stop();
  const int id = tab.Id;
  Browser.Send("Runtime.evaluate", {{"expression", SerialiseDom()}, {"returnByValue", true}}, tab.Session,
               [this, id](const QJsonObject& answer) {
    const QJsonValue value = answer["result"]["result"]["value"];
    if (!value.isString()) return Finish(id, false, "the page's DOM could not be read");
    Finish(id, true, value.toString().toStdString());
  });
}

void TChromiumRenderer::Finish(int tabId, bool ok, std::string htmlOrWhy) {
  auto found = Tabs.find(tabId);
  // A page can be ended from several sides, such as a timer and a late answer; the first call
  // takes the tab out and later ones stop here, so a job is reported once.
  if (found == Tabs.end() || !found->second->HasJob) return;
  // Moved out before the Send below, whose failed write ends the browser at once: BrowserEnded
  // then no longer finds this page.
  std::unique_ptr<TTab> tab = std::move(found->second);
  Tabs.erase(found);
  const std::uint64_t ticket = tab->Job.Ticket;
  // One of its timers may be the caller: the tab goes once the event loop is back.
  tab->Quiet.stop();
  tab->Deadline.stop();
  tab->Grace.stop();
  // Its context goes with every page, cookie and storage in it.
  if (!tab->Context.isEmpty()) Browser.Send("Target.disposeBrowserContext", {{"browserContextId", tab->Context}});
  TRenderResult result;
  result.Ticket = ticket;
  result.Ok = ok;
  (ok ? result.Html : result.Failure) = std::move(htmlOrWhy);
  result.Blocked = tab->Blocked;
  Retired.push_back(std::move(tab));
  QMetaObject::invokeMethod(this, [this, result = std::move(result)]() mutable {
    Retired.clear();
    if (OnRendered) OnRendered(std::move(result));
  }, Qt::QueuedConnection);
}

void TChromiumRenderer::CheckBrowserAnswers() {
  // A page that hangs its renderer goes with its context; a browser that hangs itself
  // answers nothing, and is ended and started again for the next page.
  auto answered = std::make_shared<bool>(false);
  Browser.Send("Browser.getVersion", {}, {}, [answered](const QJsonObject&) { *answered = true; });
  QTimer::singleShot(SerialiseGraceMs, this, [this, answered] {
    // Kill emits Ended, so BrowserEnded fails the pages still open.
    if (!*answered) Browser.Kill();
  });
}

void TChromiumRenderer::BrowserEnded(const QString& why) {
  // Ids are gathered first because Finish erases from Tabs, which would break a loop over it.
  std::vector<int> pages;
  for (const auto& [id, tab] : Tabs)
    if (tab->HasJob) pages.push_back(id);
  for (int id : pages) Finish(id, false, why.toStdString());
  Tabs.clear();  // the spares went with the browser
}

// Drops the running pages without a result; a later answer finds no tab by its id. Spares stay
// open for the next page.
void TChromiumRenderer::AbortAll() {
  for (auto it = Tabs.begin(); it != Tabs.end();) {
    TTab& tab = *it->second;
    if (!tab.HasJob) {
      ++it;
      continue;
    }
    if (!tab.Context.isEmpty()) Browser.Send("Target.disposeBrowserContext", {{"browserContextId", tab.Context}});
    it = Tabs.erase(it);
  }
}

// The search runs once, when the factory is made; each renderer then has a browser process of its
// own from that path.
TPageRendererFactory ChromiumRendererFactory() {
  const std::string program = FindChromium();
  if (program.empty()) return {};
  return [program](const TRenderSettings& settings) -> std::unique_ptr<TPageRenderer> {
    return std::make_unique<TChromiumRenderer>(program, settings);
  };
}
