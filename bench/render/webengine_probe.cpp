// The Qt WebEngine candidate for rendering, measured beside Chromium (run.sh): crawls a
// single-page application from a URL, each page in an off-the-record profile of its own,
// images, fonts, media and style sheets refused, the DOM read 500 ms after the last request
// of the page began (WebEngine tells no request's end), at most N pages at once.
// Prints the pages found, their titles' count and pages/s.
//   webengine_probe URL [PAGES_AT_ONCE] [MOST_PAGES]
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

class TBlocker : public QWebEngineUrlRequestInterceptor {
 public:
  std::function<void()> OnRequest;
  int Blocked = 0;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    switch (info.resourceType()) {
      case QWebEngineUrlRequestInfo::ResourceTypeImage:
      case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
      case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
      case QWebEngineUrlRequestInfo::ResourceTypeMedia:
      case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        info.block(true);
        ++Blocked;
        return;
      default:
        if (OnRequest) OnRequest();
    }
  }
};

struct TProbe {
  QString Origin;
  int AtOnce = 4;
  int Most = 500;
  std::deque<QString> Queue;
  QSet<QString> Seen;
  int Busy = 0, Done = 0, Titled = 0, Blocked = 0;
  QElapsedTimer Clock;

  void Next() {
    while (Busy < AtOnce && !Queue.empty()) {
      const QString url = Queue.front();
      Queue.pop_front();
      ++Busy;
      Render(url);
    }
    if (Busy == 0 && Queue.empty()) {
      const double seconds = Clock.elapsed() / 1000.0;
      std::printf("webengine: %d pages, %d titled, %d blocked, %.1f s, %.2f pages/s\n", Done, Titled, Blocked, seconds,
                  Done / seconds);
      QApplication::quit();
    }
  }

  void Render(const QString& url) {
    auto* profile = new QWebEngineProfile();  // off the record: nothing kept
    auto* blocker = new TBlocker;
    profile->setUrlRequestInterceptor(blocker);
    auto* page = new QWebEnginePage(profile);
    auto* quiet = new QTimer(page);
    quiet->setSingleShot(true);
    quiet->setInterval(500);
    auto loaded = std::make_shared<bool>(false);
    blocker->OnRequest = [quiet, loaded] { if (*loaded) quiet->start(); };
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [quiet, loaded](bool) {
      *loaded = true;
      quiet->start();
    });
    QObject::connect(quiet, &QTimer::timeout, page, [this, page, profile, blocker] {
      page->runJavaScript("document.documentElement.outerHTML", [this, page, profile, blocker](const QVariant& html) {
        const QString text = html.toString();
        static const QRegularExpression href("href=\"([^\"]*)\"");
        for (auto match = href.globalMatch(text); match.hasNext();) {
          const QString link = QUrl(Origin).resolved(QUrl(match.next().captured(1))).toString();
          if (link.startsWith(Origin) && !Seen.contains(link) && Seen.size() < Most) {
            Seen.insert(link);
            Queue.push_back(link);
          }
        }
        if (text.contains("<title>Route")) ++Titled;
        Blocked += blocker->Blocked;
        ++Done;
        --Busy;
        page->deleteLater();
        QTimer::singleShot(0, [profile, blocker] { delete profile; delete blocker; });
        Next();
      });
    });
    page->load(QUrl(url));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  TProbe probe;
  probe.Origin = QUrl(argv[1]).adjusted(QUrl::RemovePath).toString();
  if (argc > 2) probe.AtOnce = std::atoi(argv[2]);
  if (argc > 3) probe.Most = std::atoi(argv[3]);
  probe.Seen.insert(argv[1]);
  probe.Queue.push_back(argv[1]);
  probe.Clock.start();
  QTimer::singleShot(0, [&] { probe.Next(); });
  return app.exec();
}
