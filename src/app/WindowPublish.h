#pragma once
// The window's publishing of a crawl: the "IndexNow key" field of the "Search engines" group
// (a password field whose value is never kept anywhere: the control's name says it is
// secret, so no settings code saves it), "Submit changes" in the menu of the site map's
// save entries, and whether the
// site's robots.txt names a saved site map (told where the window shows the save). The network work runs on a thread of its own;
// the outcome comes back to the window's thread and is shown in a message box.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "crawl/CrawlEngine.h"

class QGroupBox;
class QLineEdit;
class QMessageBox;
class QAction;
class QMenu;
class QThread;
class TWindowCrawlStore;

class TWindowPublish : public QObject {
  Q_OBJECT

 public:
  // http: the settings of the window's fields, or none (then it has said why);
  // tellSitemapLine shows whether robots.txt names a saved site map.
  TWindowPublish(QGroupBox& group, QMenu& menu, TCrawlEngine& engine, TWindowCrawlStore& store,
                 std::function<std::optional<THttpSettings>()> http,
                 std::function<void(const QString&)> tellSitemapLine);
  ~TWindowPublish() override;

  QLineEdit* KeyEdit = nullptr;        // "EditIndexNowKeySecret"
  QAction* SubmitAction = nullptr;  // "SubmitChanges", in the save menu
  // Where submissions go; empty: DefaultIndexNowEndpoint (tests name a local one).
  std::string Endpoint;

  // A crawl started (nothing to submit) or ended (complete: its changes may be submitted).
  void CrawlStarted();
  void CrawlEnded(bool complete);
  // A site map was saved where it is published at publishedUrl: robots.txt is asked.
  void SitemapSaved(const std::string& publishedUrl);
  // The message box showing the last outcome (for tests); null before the first.
  QMessageBox* OutcomeBox() const { return LastBox; }
  bool Busy() const { return Worker != nullptr; }

 signals:
  void OutcomeShown(const QString& text);

 private:
  void SubmitChanges();
  // Runs work on a thread of its own and then done on the window's thread.
  void RunInBackground(std::function<void()> work, std::function<void()> done);
  void ShowOutcome(const QString& text);
  void UpdateButton();

  QWidget* Window;
  TCrawlEngine& Engine;
  TWindowCrawlStore& Store;
  std::function<std::optional<THttpSettings>()> Http;
  std::function<void(const QString&)> TellSitemapLine;
  bool Submittable = false;  // the last crawl ended complete with pages
  QThread* Worker = nullptr;
  QMessageBox* LastBox = nullptr;
};
