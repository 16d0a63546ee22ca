#pragma once
// TChromiumRenderer: renders pages in one headless Chromium (TDevToolsPipe), each page in a
// browser context of its own (no cookies or storage survive it) and, by Chromium's site
// isolation, in a renderer process of its own. The browser is given the page's body as
// fetched; of its further requests, images, fonts, media and style sheets are refused, and
// every other one only when the engine's MayFetch allows it (the crawled site under its
// robots.txt, the allowed hosts). A page is done once it has loaded and its network has been
// quiet for QuietMs, or at the time limit; its DOM is then serialised. A browser that ends
// fails the pages it had and is started again for the next page.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <set>
#include <string>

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

 private:
  struct TTab {
    TRenderJob Job;
    QString Context, Target, Session;
    bool DocumentServed = false;
    bool Loaded = false;
    bool Serialising = false;
    std::set<QString> InFlight;  // network requests not yet ended
    std::size_t Blocked = 0;
    QTimer Quiet, Deadline, Grace;
  };

  void OpenTab(TTab& tab);
  void OnEvent(const QJsonObject& message);
  void RequestPaused(TTab& tab, const QJsonObject& params);
  void CheckQuiet(TTab& tab);
  void Serialise(TTab& tab);
  // Reports the tab's end and closes its context.
  void Finish(std::uint64_t ticket, bool ok, std::string htmlOrWhy);
  void BrowserEnded(const QString& why);
  void CheckBrowserAnswers();
  TTab* TabOfSession(const QString& session);

  TRenderSettings Settings;
  TDevToolsPipe Browser;
  std::map<std::uint64_t, std::unique_ptr<TTab>> Tabs;
};

// Makes Chromium renderers, or none when Chromium is not installed.
TPageRendererFactory ChromiumRendererFactory();
