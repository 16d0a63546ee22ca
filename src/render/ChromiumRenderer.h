#pragma once
// TChromiumRenderer: renders pages in one headless Chromium (TDevToolsPipe), each page in a
// browser context of its own (no cookies or storage survive it) and, by Chromium's site
// isolation, in a renderer process of its own. The browser is given the page's body as
// fetched; of its further requests, images, fonts, media and style sheets are refused, and
// every other one only when the engine's MayFetch allows it (the crawled site under its
// robots.txt, the allowed hosts). A page is done once it has loaded and its network has been
// quiet for QuietMs, or at the time limit; its DOM is then serialised. A browser that ends
// fails the pages it had and is started again for the next page.
//
// Opening a page's context costs a renderer process; a spare one is kept open for each of
// the pages that may render at once, so that a page starts at once. A spare was never used
// by a page, so it is as fresh as one opened for it.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crawl/PageRenderer.h"
#include "render/DevToolsPipe.h"

class TChromiumRenderer : public QObject, public TPageRenderer {
  Q_OBJECT

 public:
  TChromiumRenderer(std::string program, const TRenderSettings& settings, QObject* parent = nullptr);
  ~TChromiumRenderer() override;

  void Render(TRenderJob job) override;
  void AbortAll() override;

  // The browser's process id, 0 when none runs (the tests end it mid-page).
  qint64 BrowserProcessId() const { return Browser.ProcessId(); }

  static constexpr int QuietMs = 500;
  // After the time limit, how long the DOM may take to come back before the page fails.
  static constexpr int SerialiseGraceMs = 3000;
  // How long a page may wait for the browser to start and its context to be made.
  static constexpr int PrepareBoundMs = 30000;

 private:
  struct TTab {
    int Id = 0;
    bool Ready = false;   // its context, page and session are open, the domains enabled
    bool HasJob = false;
    TRenderJob Job;
    QString Context, Target, Session;
    bool DocumentServed = false;
    bool Loaded = false;
    bool Serialising = false;
    std::set<QString> InFlight;  // network requests not yet ended
    std::size_t Blocked = 0;
    QTimer Quiet, Deadline, Grace;
  };

  // Opens a tab; one with a job navigates once ready, one without waits as a spare.
  TTab& OpenTab();
  void TopUpSpares();
  void GiveJob(TTab& tab, TRenderJob job);
  void Navigate(TTab& tab);
  TTab* TabOf(int id);
  void OnEvent(const QJsonObject& message);
  void RequestPaused(TTab& tab, const QJsonObject& params);
  void CheckQuiet(TTab& tab);
  void Serialise(TTab& tab);
  // Reports the end of the tab's page and closes its context.
  void Finish(int tabId, bool ok, std::string htmlOrWhy);
  void BrowserEnded(const QString& why);
  void CheckBrowserAnswers();
  TTab* TabOfSession(const QString& session);

  TRenderSettings Settings;
  TDevToolsPipe Browser;
  std::map<int, std::unique_ptr<TTab>> Tabs;  // by id: spares and pages
  int LastTabId = 0;
  std::vector<std::unique_ptr<TTab>> Retired;  // finished, deleted from the event loop
};

// Makes Chromium renderers, or none when Chromium is not installed.
TPageRendererFactory ChromiumRendererFactory();
