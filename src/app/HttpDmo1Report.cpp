// The audit report in the window: "Report…" writes the report of the last crawl and its
// broken links from the crawl store; "Show the pages that link here" lists the pages that
// link a row's URL; the "Problems" tab lists the URLs to look at with the page that links
// each. All read the store through a connection of their own on a thread of their own, so a
// large crawl's report never holds up the window.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>
#include <unordered_set>

#include "app/DisplayText.h"
#include "app/HttpDmo1.h"
#include "app/ProblemsModel.h"
#include "app/ProblemsPage.h"
#include "app/ResultsModel.h"
#include "app/SiteTreePage.h"
#include "store/AuditReportFiles.h"
#include "store/StoreReports.h"
#include "varnholt/ProductInfo.h"

namespace {

// At most this many linking pages are listed; the rest are counted as "and more".
constexpr std::size_t MostLinkingPagesShown = 1000;

// "report.csv" → "report-broken-links.csv", "report.csv.gz" → "report-broken-links.csv.gz".
QString BrokenLinksPathBeside(const QString& reportPath) {
  // Inserts the suffix before the first dot of the file name, so a double ending such as ".csv.gz"
  // stays whole. A name with an earlier dot is split there too: "site.v2.csv" becomes
  // "site-broken-links.v2.csv".
  const QFileInfo file(reportPath);
  QString name = file.fileName();
  // The search starts at index 1, so the leading dot of a name like ".csv" is not taken for the
  // start of an ending. That name has no later dot and becomes ".csv-broken-links".
  const int dot = name.indexOf('.', 1);
  if (dot < 0) name += "-broken-links";
  else name.insert(dot, "-broken-links");
  return file.dir().filePath(name);
}

// Runs work on a thread of its own and then done on the window's thread, unless context is gone.
template <typename Work, typename Done>
void RunOffTheWindowThread(QObject* context, Work work, Done done) {
  // The work must touch no widgets, because it runs on the new thread. It reaches the window only
  // through data it shares with done.
  QThread* worker = QThread::create(std::move(work));
  // Naming context as the receiver does two things: done is queued to the thread context lives on,
  // and Qt drops the connection when context is destroyed, so done never runs against a dead
  // window or dialog.
  QObject::connect(worker, &QThread::finished, context, std::move(done));
  // The worker has no parent, so it deletes itself once finished, even when context is gone and
  // done is never called.
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

}  // namespace

// Creates the button and both menu entries together, because UpdateReportActions takes an existing
// ReportButton as proof that the two entries exist as well. Panel2 and both popup menus must have
// been built before.
void Tform1::BuildReportActions() {
  ReportButton = new QPushButton("Report\u2026", Panel2);
  ReportButton->setObjectName("ReportButton");
  ReportButton->setGeometry(321, 4, 90, 25);
  // Every letter of the caption is another control's mnemonic already: a shortcut instead.
  ReportButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  ReportButton->setToolTip("Write the report of the last crawl and its broken links (Ctrl+R)");
  // Queued, as are the menu entries below, so the click is fully handled before WriteReport opens
  // its modal file dialog from the event loop.
  connect(ReportButton, &QPushButton::clicked, this, &Tform1::WriteReport, Qt::QueuedConnection);
  PopupMenu2->addSeparator();
  ReportEntry = PopupMenu2->addAction("Report\u2026");
  ReportEntry->setObjectName("ReportEntry");
  connect(ReportEntry, &QAction::triggered, this, &Tform1::WriteReport, Qt::QueuedConnection);
  LinkingPagesEntry = PopupMenu1->addAction("Show the pages that link here");
  LinkingPagesEntry->setObjectName("LinkingPagesEntry");
  connect(LinkingPagesEntry, &QAction::triggered, this, &Tform1::ShowLinkingPages, Qt::QueuedConnection);
  UpdateReportActions();
}

// Must run after the site tree tab has been inserted: indexOf gives -1 for a page that is not in
// the tab control, and this page would then land at position 0, in front of all the others.
void Tform1::BuildProblemsTab() {
  ProblemsTab = new TProblemsPage(PageControl1);
  ProblemsTab->setObjectName("ProblemsTab");
  PageControl1->insertTab(PageControl1->indexOf(SiteTreeTab) + 1, ProblemsTab, "Pr&oblems");
  connect(ProblemsTab->ReportButton, &QPushButton::clicked, this, &Tform1::WriteReport, Qt::QueuedConnection);
  connect(ProblemsTab->LinkingPagesEntry, &QAction::triggered, this,
          [this] { ShowLinkingPagesOf(ProblemsTab->SelectedUrl()); }, Qt::QueuedConnection);
}

// Hands each settled URL to the list, the problems page and the site tree, so the three views work
// from the same facts. The two pages are used without a null check and must exist before a URL
// settles.
void Tform1::UrlSettled(const TUrlFacts& facts) {
  Model->UrlSettled(facts);
  ProblemsTab->UrlSettled(facts);
  SiteTreeTab->UrlSettled(facts);
}

// Fills in which page links each problem URL whose referrer is still unknown. The wanted URLs are
// copied on the window's thread, the worker reads the stored run, and the model takes the pairs
// back on the window's thread.
void Tform1::FindProblemReferrers() {
  const std::optional<TWindowCrawlStore::TReportSource> source = CrawlStore->ReportSource();
  std::vector<std::string> wanted = ProblemsTab->Model().UrlsWithoutReferrer();
  if (!source || wanted.empty()) return;
  using TFound = std::vector<std::pair<std::string, std::string>>;
  // Both closures own this list. The worker only writes it and the window reads it only after the
  // thread has finished, so no lock is needed.
  auto found = std::make_shared<TFound>();
  RunOffTheWindowThread(
      ProblemsTab,
      [found, source = *source, wanted = std::move(wanted)] {
        // A hash set, because every URL of the run is looked up in it, and a large crawl would
        // make a linear search of the wanted list slow.
        const std::unordered_set<std::string> urls(wanted.begin(), wanted.end());
        std::string problem;
        std::unique_ptr<TStoreReports> reports = TStoreReports::Open(source.Path, problem);
        if (!reports) return;
        // What cannot be read leaves the referrers unknown, as without a store.
        reports->ForEachUrl(
            source.RunId,
            [&](const TReportedUrl& url) {
              if (!url.Facts.Referrer.empty() && urls.count(url.Facts.Url))
                found->emplace_back(url.Facts.Url, url.Facts.Referrer);
            },
            problem);
      },
      [this, found] { ProblemsTab->Model().TakeReferrers(*found); });
}

void Tform1::UpdateReportActions() {
  // SetRunState calls this too, so it has to do nothing while the buttons have not been built.
  if (!ReportButton) return;
  const bool available = State == TRunState::Idle && !ReportWriting && CrawlStore && CrawlStore->Active();
  ReportButton->setEnabled(available);
  ReportEntry->setEnabled(available);
  // Unlike the report, the linking pages stay available while a report is being written: that
  // lookup writes no file and opens its own connection.
  const bool linksKnown = State == TRunState::Idle && CrawlStore && CrawlStore->Active();
  LinkingPagesEntry->setEnabled(linksKnown);
  if (ProblemsTab) {
    ProblemsTab->ReportButton->setEnabled(available);
    ProblemsTab->LinkingPagesEntry->setEnabled(linksKnown);
  }
}

void Tform1::WriteReport() {
  // Tested again although the buttons are disabled in these states, since a queued click can
  // arrive after the state has changed.
  if (ReportWriting || State != TRunState::Idle) return;
  const std::optional<TWindowCrawlStore::TReportSource> source = CrawlStore->ReportSource();
  if (!source) {
    ShowMessage("Warning!", "There is no crawl to report: the last crawl kept no crawl store.");
    return;
  }
  QFileDialog* dialog = SaveDialog(ReportDialog, "ReportDialog", "csv", "CSV file (*.csv *.csv.gz)");
  SaveFolders.Prepare(dialog, LastReportName);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString reportPath = dialog->selectedFiles().first();
  if (reportPath.isEmpty()) return;
  LastReportName = reportPath;
  SaveFolders.Remember(reportPath);
  const QString brokenPath = BrokenLinksPathBeside(reportPath);

  struct TWritten {
    std::string Error;  // empty: both written
  };
  auto written = std::make_shared<TWritten>();
  // Set before the worker starts and cleared only in the completion step, so a second report
  // cannot begin while this one is still writing its files.
  ReportWriting = true;
  UpdateReportActions();
  RunOffTheWindowThread(
      this,
      [written, source = *source, report = QFile::encodeName(reportPath).toStdString(),
       broken = QFile::encodeName(brokenPath).toStdString()] {
        std::string problem;
        std::unique_ptr<TStoreReports> reports = TStoreReports::Open(source.Path, problem);
        if (!reports) {
          written->Error = problem;
          return;
        }
        // Both saves run while the braced list is built, before the loop looks at either result. A
        // failed URL report therefore does not keep the broken links from being written, and two
        // failures give two lines in Error.
        for (const TSaveResult& saved :
             {SaveUrlReport(*reports, source.RunId, report), SaveBrokenLinks(*reports, source.RunId, broken)}) {
          if (!saved.Ok) written->Error += (written->Error.empty() ? "" : "\n") + saved.Error;
        }
      },
      [this, written, reportPath, brokenPath] {
        // Cleared before any message appears, because ShowMessage blocks until it is closed and
        // the report actions would stay disabled meanwhile.
        ReportWriting = false;
        UpdateReportActions();
        if (!written->Error.empty()) {
          ShowMessage("Warning!", "The report could not be saved.\n" + DisplayText(written->Error));
          return;
        }
        ShowMessage(QString::fromUtf8(ProductName), "The report was saved as " + QFileInfo(reportPath).fileName() +
                                                        ", its broken links as " + QFileInfo(brokenPath).fileName() +
                                                        ".");
      });
}

void Tform1::ShowLinkingPages() { ShowLinkingPagesOf(SelectedUrls().section(u'\n', 0, 0)); }  // the first row chosen

// Shows the dialog at once with a waiting text and fills it when the worker is done. The dialog is
// modeless, so several URLs can be open side by side.
void Tform1::ShowLinkingPagesOf(const QString& url) {
  if (url.isEmpty()) return;
  const std::optional<TWindowCrawlStore::TReportSource> source = CrawlStore->ReportSource();
  if (!source) return;
  auto* dialog = new QDialog(this);
  dialog->setObjectName("LinkingPagesDialog");
  dialog->setWindowTitle("Pages that link here");
  // Closing the dialog deletes it. As it is also the context of the background read, a result that
  // arrives later is dropped and the list and status pointers are not used again.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(url, dialog);
  heading->setObjectName("LinkingPagesUrl");
  heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* list = new QListWidget(dialog);
  list->setObjectName("LinkingPagesList");
  auto* status = new QLabel("Reading the crawl store\u2026", dialog);
  status->setObjectName("LinkingPagesStatus");
  layout->addWidget(heading);
  layout->addWidget(list);
  layout->addWidget(status);
  dialog->resize(560, 360);
  dialog->show();

  struct TFound {
    std::vector<std::string> Pages;
    std::string Problem;
    // Stays false when the store cannot be opened, so the completion step shows Problem instead of
    // claiming that no page links here.
    bool Read = false;
  };
  auto found = std::make_shared<TFound>();
  RunOffTheWindowThread(
      dialog,
      [found, source = *source, target = UserBytes(url)] {
        std::unique_ptr<TStoreReports> reports = TStoreReports::Open(source.Path, found->Problem);
        // Asks for one page more than is shown, 1001 for a limit of 1000: the extra one only
        // proves that there are more, without counting them all.
        if (reports)
          found->Read = reports->PagesLinkingTo(source.RunId, target, MostLinkingPagesShown + 1, found->Pages,
                                                found->Problem);
      },
      [found, list, status] {
        if (!found->Read) {
          status->setText(DisplayText(found->Problem));
          return;
        }
        // Noted before the list is cut. With 1001 pages found, more is true and 1000 remain; with
        // exactly 1000, it is false and the plain count is shown.
        const bool more = found->Pages.size() > MostLinkingPagesShown;
        if (more) found->Pages.resize(MostLinkingPagesShown);
        for (const std::string& page : found->Pages) list->addItem(DisplayText(page));
        if (found->Pages.empty()) status->setText("No page of the crawl links here.");
        else if (more) status->setText(QString("The first %1 pages that link here.").arg(MostLinkingPagesShown));
        else status->setText(found->Pages.size() == 1 ? QString("1 page links here.")
                                                      : QString("%1 pages link here.").arg(found->Pages.size()));
      });
}
