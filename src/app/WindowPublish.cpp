/*
 * Adds a key field and a menu action to the window and runs two network jobs: submitting pages to
 * IndexNow, and checking the robots sitemap line after a save. Both pass through RunInBackground,
 * which has room for one worker at a time. The work fills a shared result without touching
 * widgets, and the done handler reads it on the window's thread. The action depends on
 * Submittable, Worker and the key, so UpdateButton must follow a change to any of them.
 */
#include "app/WindowPublish.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QAction>
#include <QMenu>
#include <QThread>
#include <ctime>
#include <memory>

#include "app/DisplayText.h"
#include "app/WindowCrawlStore.h"
#include "crawl/HostRoot.h"
#include "publish/IndexNowKey.h"
#include "publish/IndexNowSubmission.h"
#include "publish/RobotsSitemapLine.h"
#include "store/CrawlStore.h"
#include "store/Submissions.h"
#include "varnholt/ProductInfo.h"

namespace {

constexpr long PublishTimeoutSeconds = 30;

}  // namespace

TWindowPublish::TWindowPublish(QGroupBox& group, QMenu& menu, TCrawlEngine& engine, TWindowCrawlStore& store,
                               std::function<std::optional<THttpSettings>()> http,
                               std::function<void(const QString&)> tellSitemapLine)
    : QObject(&group),
      Window(group.window()),
      Engine(engine),
      Store(store),
      Http(std::move(http)),
      TellSitemapLine(std::move(tellSitemapLine)) {
  // The group's rows are full: the key takes the second half of the row of "Site maps are
  // published at:", its caption shown in the field while it is empty.
  if (QWidget* published = group.findChild<QWidget*>("EditSitemapUrl")) {
    const QRect row = published->geometry();
    // A row 401 wide gives the key 197 and leaves the address field 198, with a gap of 6 between
    // them. QRect::right() is the last pixel inside the row, hence the + 1 in the key's position.
    const int half = (row.width() - 6) / 2;
    published->resize(row.width() - 6 - half, row.height());
    KeyEdit = new QLineEdit(&group);
    KeyEdit->setGeometry(row.right() + 1 - half, row.y(), half, row.height());
  } else {
    KeyEdit = new QLineEdit(&group);
  }
  KeyEdit->setObjectName("EditIndexNowKeySecret");
  KeyEdit->setEchoMode(QLineEdit::Password);
  KeyEdit->setPlaceholderText("IndexNow key");
  KeyEdit->setAccessibleName("IndexNow key");
  KeyEdit->setToolTip("IndexNow key: 8 to 128 letters, digits and \"-\", served by the site as <key>.txt at its root; "
                      "never saved");
  // After a crawl, beside saving its site map.
  SubmitAction = new QAction("Submit changes", &group);
  SubmitAction->setObjectName("SubmitChanges");
  menu.addAction(SubmitAction);
  // Queued, so the action's signal has returned before SubmitChanges runs from the event loop.
  connect(SubmitAction, &QAction::triggered, this, &TWindowPublish::SubmitChanges, Qt::QueuedConnection);
  connect(KeyEdit, &QLineEdit::textChanged, this, &TWindowPublish::UpdateButton);
  UpdateButton();
}

TWindowPublish::~TWindowPublish() {
  // The work under way is bounded by its time-outs; it must not outlive what it reports to.
  // A worker whose end the event loop has not delivered yet is deleted here, as its
  // deleteLater will never run.
  if (Worker) {
    // The done handler is not called on this path: wait delivers no events, and the connection
    // ends with this object.
    Worker->wait();
    delete Worker;
  }
}

void TWindowPublish::UpdateButton() {
  SubmitAction->setEnabled(Submittable && !Worker && !KeyEdit->text().isEmpty());
}

void TWindowPublish::CrawlStarted() {
  Submittable = false;
  UpdateButton();
}

void TWindowPublish::CrawlEnded(bool complete) {
  Submittable = complete && Engine.IndexedList().Count() > 0;
  UpdateButton();
}

// Callers check that Worker is null first; a second call during a job would overwrite the pointer
// to the running thread.
void TWindowPublish::RunInBackground(std::function<void()> work, std::function<void()> done) {
  Worker = QThread::create(std::move(work));
  // With this as the context object, the handler runs in the window's thread although the signal
  // comes from the worker. Worker is cleared before done is called, so the handler already sees
  // the job as over.
  connect(Worker, &QThread::finished, this, [this, done = std::move(done)] {
    Worker->deleteLater();
    Worker = nullptr;
    done();
    UpdateButton();
  });
  UpdateButton();
  Worker->start();
}

void TWindowPublish::ShowOutcome(const QString& text) {
  if (LastBox) LastBox->close();
  // Not modal: the window goes on while the box is shown.
  LastBox = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(ProductName), text, QMessageBox::Ok, Window);
  LastBox->setTextFormat(Qt::PlainText);
  LastBox->setAttribute(Qt::WA_DeleteOnClose);
  // A closed box is deleted later, when LastBox may already point to its successor. The comparison
  // keeps the old box's end from clearing the new pointer.
  connect(LastBox, &QObject::destroyed, this, [this, box = LastBox] {
    if (LastBox == box) LastBox = nullptr;
  });
  LastBox->show();
  emit OutcomeShown(text);
}

void TWindowPublish::SubmitChanges() {
  // The call arrives queued, so the state that enabled the action may have changed since the
  // click.
  if (Worker || !Submittable) return;
  const std::string key = UserBytes(KeyEdit->text().trimmed());
  if (const std::string problem = IndexNowKeyProblem(key); !problem.empty()) {
    ShowOutcome("Not submitted: " + DisplayText(problem) + ".");
    return;
  }
  const std::optional<THttpSettings> http = Http();
  if (!http) return;
  // Everything the worker needs is gathered here on the window's thread, so it never reads the
  // engine or the key field while they may change. The shared pointer keeps the request alive
  // after this method returns.
  auto request = std::make_shared<TIndexNowRequest>();
  request->Key = key;
  request->Endpoint = Endpoint;
  request->SiteOrigin = HostRootOf(Engine.CrawlStartingUrl());
  request->Http = *http;
  request->TimeoutSeconds = PublishTimeoutSeconds;
  // What changed since the last submission the store recorded; without one every page.
  std::optional<TSubmissionPlan> plan;
  if (TCrawlStore* store = Store.OpenStore()) plan = PlanSubmission(*store);
  QString note;
  if (plan) {
    request->Urls = plan->Urls();
  } else {
    note = "Without a crawl store every listed page was submitted; IndexNow asks for changed pages only.\n";
    const TResultRows& rows = Engine.Results();
    for (std::size_t i = 0; i < rows.size(); ++i) request->Urls.emplace_back(rows.Url(i));
  }
  // Written by the worker and read only after the thread has finished, so it needs no lock.
  auto outcome = std::make_shared<TIndexNowOutcome>();
  RunInBackground([request, outcome] { *outcome = SubmitToIndexNow(*request); },
                  [this, plan, outcome, note] {
                    // The store is asked for again because a new Start may have closed it during
                    // the submission; a pointer kept from before could dangle. Nothing is recorded
                    // when no URL was taken, so the same changes remain to be submitted.
                    if (TCrawlStore* store = Store.OpenStore(); store && plan && outcome->UrlsTaken > 0)
                      RecordSubmission(*store, *plan, outcome->UrlsTaken, std::time(nullptr));
                    QStringList lines;
                    for (const std::string& message : outcome->Messages) lines << DisplayText(message);
                    ShowOutcome((outcome->Submitted ? note : QString()) + lines.join('\n'));
                  });
}

void TWindowPublish::SitemapSaved(const std::string& publishedUrl) {
  if (Worker) return;  // a submission is under way; the next save asks again
  const std::optional<THttpSettings> http = Http();
  if (!http) return;
  auto check = std::make_shared<TSitemapLineCheck>();
  const std::string origin = HostRootOf(Engine.CrawlStartingUrl());
  // The locals are captured by value, as this method has returned long before a slow check ends.
  RunInBackground(
      [check, origin, publishedUrl, settings = *http] {
        *check = CheckRobotsSitemapLine(origin, publishedUrl, settings, PublishTimeoutSeconds);
      },
      [this, check] {
        TellSitemapLine((check->Note.empty() ? QString() : DisplayText(check->Note) + ". ") +
                        DisplayText(SitemapLineMessage(*check)));
      });
}
