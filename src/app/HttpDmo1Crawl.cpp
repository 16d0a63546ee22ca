// Tform1: crawl control and the engine's reports.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "app/BusySpinner.h"
#include "app/DisplayText.h"
#include "app/HttpDmo1.h"
#include "app/LoginGroup.h"
#include "app/ScopeGroup.h"
#include "app/LinkLabel.h"
#include "app/RenderChoice.h"
#include "app/ResultsModel.h"
#include "app/SpinEdit.h"
#include "app/StatusBar.h"
#include "crawl/CrawlOutcome.h"
#include "crawl/StartingUrl.h"
#include "app/WindowPublish.h"
#include "crawl/TrustedCertificates.h"
#include "varnholt/ProductInfo.h"

namespace {
const QString StopPauseCaption = QStringLiteral("Stop/&Pause");
const QString ContinueCaption = QStringLiteral("&Continue");
// Everything not listed that did not fail: not text, over a limit, left out by robots.txt
// or not indexable.
std::size_t LeftOutCount(const TCrawlCounts& counts) { return counts.LeftOut() + counts.Robots + counts.NotIndexable(); }

// The entries of "Searching depth:": "All pages (no depth limit)" first, then depth 0 to 10.
std::optional<int> DepthLimitOfChoice(int index) {
  if (index <= 0) return std::nullopt;
  return index - 1;
}
}  // namespace

void Tform1::BitBtn5Click() {
  // Start works from the Site Map fields whatever tab is shown: the address is always
  // checked, so a crawl never runs with nothing queued.
  TCrawlSettings crawl;
  if (!ValidateStartingUrl(crawl.StartingUrl)) return;
  THttpSettings http;
  if (!ValidateProxy(http) || !ValidatePublishedAt() || !ValidateLoginAndScope(http, crawl)) return;
  if (!MayDiscardResults("Save results before starting a new crawl?")) return;
  crawl.DepthLimit = DepthLimitOfChoice(ComboBox2->currentIndex());
  crawl.MustContain = UserBytes(Edit10->text());
  crawl.MustContainAll = CheckBox4->isChecked();
  crawl.MustNotContain = UserBytes(Edit11->text());
  crawl.MustNotContainAll = CheckBox5->isChecked();
  crawl.FoldCase = FoldCaseBox->isChecked();
  crawl.Rules.ObeyRobots = ObeyRobotsBox->isChecked();
  crawl.Rules.ListIndexableOnly = ListIndexableBox->isChecked();
  crawl.Rules.DelayMs = DelayEdit->value();
  crawl.Rules.ListAlternates = HreflangBox->isChecked();
  crawl.Rules.ListImages = ImagesBox->isChecked();
  crawl.Render.Mode = RenderModeOf(RenderJsChoice);
  http.Agent = UserBytes(ComboBox1->currentText());
  TakeTrustedCertificatesFromEnvironment(http, [](const char* name) { return std::getenv(name); });
  std::optional<TCrawlSeed> seed;
  if (!CrawlStore->OpenForStart(this, crawl, seed)) return;
  crawl.Lastmod = CrawlStore->Active() ? TLastmodSource::Content : TLastmodSource::Header;

  // The window enters the running state first, so an end the engine reports at once
  // leaves it idle again.
  SetRunState(TRunState::Running);
  Publish->CrawlStarted();
  Recent.Remember(crawl.StartingUrl);
  try {
    if (seed) Crawl->Resume(crawl, http, *seed);
    else Crawl->Start(crawl, http);
  } catch (...) {
    CrawlEnded(false);
    throw;
  }
  ShowRecentAddresses();
}

void Tform1::SetRunState(TRunState state) {
  State = state;
  const bool running = state == TRunState::Running;
  BitBtn5->setEnabled(!running);
  BitBtn6->setEnabled(state != TRunState::Idle);
  BitBtn6->setText(state == TRunState::Paused ? ContinueCaption : StopPauseCaption);
  BitBtn6->setIcon(state == TRunState::Paused ? StartIcon : StopIcon);
  if (running) {
    DisableControls();
    Animate1->Play();
  } else {
    EnableControls();
    Animate1->Stop();
  }
  UpdateReportActions();
}

bool Tform1::ValidateStartingUrl(std::string& url) {
  TStartingUrlCheck check = CheckStartingUrl(UserBytes(ComboBox4->currentText()));
  const QString cleaned = DisplayText(check.Url);
  if (cleaned != ComboBox4->currentText()) ComboBox4->setEditText(cleaned);
  if (!check.Usable()) {
    ShowMessage("Warning!", "Please enter valid URL address in \"Starting URL\" field");
    return false;
  }
  url = std::move(check.Url);
  return true;
}

bool Tform1::ValidateProxy(THttpSettings& http) {
  http.UseProxy = CheckBox6->isChecked();
  if (!http.UseProxy) return true;  // the fields are not used
  http.Proxy = UserBytes(Edit12->text().trimmed());
  http.ProxyPort = UserBytes(Edit13->text().trimmed());
  std::string problem = ProxyHostProblem(http.Proxy);
  if (problem.empty()) problem = ProxyPortProblem(http.ProxyPort);
  if (!problem.empty()) {
    ShowMessage("Warning!", "The proxy cannot be used: " + DisplayText(problem) + ".");
    return false;
  }
  http.ProxyUsername = UserBytes(Edit14->text());
  http.ProxyPassword = UserBytes(Edit15->text());
  return true;
}

bool Tform1::ValidateLoginAndScope(THttpSettings& http, TCrawlSettings& crawl) {
  std::string notes;
  std::string problem = LoginGroup->TakeInto(http, crawl, notes);
  if (problem.empty()) problem = ScopeGroup->TakeInto(crawl);
  if (!problem.empty()) {
    ShowMessage("Warning!", DisplayText(problem));
    return false;
  }
  if (!notes.empty()) ShowMessage("Warning!", DisplayText(notes));
  return true;
}

bool Tform1::ValidatePublishedAt(std::string* address) {
  const std::string typed = UserBytes(PublishedAtEdit->text());
  TStartingUrlCheck check = CheckSitemapUrl(typed);
  if (!check.Url.empty() && !check.Usable()) {
    ShowMessage("Warning!", "Please enter an http or https URL in \"Site maps are published at:\", or leave it empty: " +
                                DisplayText(check.Problem) + ".");
    return false;
  }
  if (address) *address = std::move(check.Url);
  return true;
}

void Tform1::BitBtn6Click() {
  if (State == TRunState::Running) {
    SetRunState(TRunState::Paused);
    Crawl->StopAllClients();
    CrawlStore->Commit();
    Model->FlushPendingRows();
    LiveProgress.Paused(Crawl->Progress().ElapsedMs);
    ShowLiveProgress(Crawl->Progress());
  } else if (State == TRunState::Paused) {
    SetRunState(TRunState::Running);
    LiveProgress.Continued(Crawl->Progress().ElapsedMs);
    ShowLiveProgress(Crawl->Progress());
    Crawl->Continue();
  }
}

void Tform1::DisableControls() {
  Label33->setEnabled(false);
  // The developer pages stay usable during a crawl.
  for (QWidget* page : TabPages())
    if (page != TabSheet1 && page != TabSheet2) SetPageControlsEnabled(page, false);
}

void Tform1::EnableControls() {
  Label33->setEnabled(true);
  for (QWidget* page : TabPages()) SetPageControlsEnabled(page, true);
}

void Tform1::SetPageControlsEnabled(QWidget* page, bool enabled) {
  if (!page) return;
  for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Exactly a group box, not a kind derived from it: its own controls too, one level deep.
    if (control->metaObject() == &QGroupBox::staticMetaObject)
      for (QWidget* inner : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) inner->setEnabled(enabled);
    control->setEnabled(enabled);
  }
}

void Tform1::SpinEdit1Change(int value) { Crawl->SetTimeoutSeconds(value); }

void Tform1::SpinEdit2Change(int value) { Crawl->SetClientCount(value); }

void Tform1::SpinEdit3Change(int value) { Crawl->SetMaxPages(static_cast<std::size_t>(value)); }

void Tform1::TabChanged(int index) {
  QWidget* page = PageControl1->widget(index);
  if (page == TabSheet3) TabSheet3Show();
  else if (page == TabSheet4) TabSheet4Show();
  else if (page == TabSheet5) TabSheet5Show();
}

void Tform1::TabSheet3Show() { BitBtn5->setEnabled(ComboBox4->isEnabled()); }

void Tform1::TabSheet4Show() { BitBtn5->setEnabled(false); }

void Tform1::TabSheet5Show() { BitBtn5->setEnabled(false); }

void Tform1::ShowRecentAddresses() {
  const QString text = ComboBox4->currentText();
  const QSignalBlocker blocker(ComboBox4);  // the field keeps its text
  ComboBox4->clear();
  for (const std::string& address : Recent.Lines()) ComboBox4->addItem(DisplayLine(address));
  ComboBox4->setCurrentIndex(-1);
  ComboBox4->setEditText(text);
}

void Tform1::RowAdded(std::size_t row) {
  ResultsSaved = false;
  Model->RowAdded(row);
}

void Tform1::RowsCleared() {
  Model->RowsCleared();
  ListView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // a new list arrives unsorted
}

// The developer tab's counters and the status bar, in the window's own words.
// "aktivno N tredova" is untranslated ("N active threads"), kept as the window shows it.
void Tform1::ProgressChanged(TProgressCause cause, const TCrawlProgress& progress) {
  switch (cause) {
    case TProgressCause::Started:
      for (int panel = 0; panel < 3; ++panel) StatusBar1->SetPanelText(panel, QString());
      LiveProgress.Started();
      ShowLiveProgress(progress);
      break;
    case TProgressCause::ClientState:
      Label6->setText(QString::fromLatin1(progress.LastClientState));
      break;
    case TProgressCause::PageDone:
      StatusBar1->SetPanelText(0, DisplayLine(progress.LastUrl));
      if (const std::size_t leftOut = LeftOutCount(progress.Counts); progress.Counts.Failed() != 0 || leftOut != 0)
      {
        // The narrow panel holds the failures; its hint and the end's summary give the rest.
        StatusBar1->SetPanelText(1, QStringLiteral("Failed: %1").arg(progress.Counts.Failed()));
        StatusBar1->Panel(1)->setToolTip(
            QStringLiteral("Failed: %1, left out: %2").arg(progress.Counts.Failed()).arg(leftOut));
      }
      StatusBar1->SetPanelText(2, QStringLiteral("Pages: %1").arg(progress.Indexed));
      Label3->setText(QString::number(progress.Rows));
      Label4->setText(QStringLiteral("Threads:%1").arg(progress.BusyClients));
      if (LiveProgress.RedrawDue(progress.ElapsedMs)) ShowLiveProgress(progress);
      break;
    case TProgressCause::Tick:
      Label7->setText(QStringLiteral("aktivno%1tredova").arg(progress.BusyClients));
      ShowLiveProgress(progress);
      break;
  }
}

void Tform1::CrawlEnded(bool showNotice) {
  SetRunState(TRunState::Idle);
  Model->FlushPendingRows();
  ShowCrawlSummary();
  ShowLiveProgress(Crawl->Progress());
  Publish->CrawlEnded(showNotice);
  // Shown from the event loop, not from inside the engine's completion handler.
  if (showNotice) QTimer::singleShot(0, this, &Tform1::ShowFinishedNotice);
}

void Tform1::ShowCrawlSummary() {
  const TCrawlProgress progress = Crawl->Progress();
  const TCrawlCounts& counts = progress.Counts;
  const QString summary =
      DisplayText(CrawlSummaryText(progress.Rows, counts, TSummaryStyle::NonZeroDetails));
  StatusBar1->SetPanelText(0, summary);
  StatusBar1->Panel(0)->setToolTip(summary);
}

void Tform1::ShowFinishedNotice() {
  if (!isVisible()) return;
  const TCrawlProgress progress = Crawl->Progress();
  if (progress.Indexed == 0) {
    // The reason names the starting host's robots.txt when that was it.
    const std::string reason = NothingIndexedReason(progress, Crawl->CrawlStartingUrl());
    ShowMessage("Warning!", "Not a single page could be indexed: " + DisplayText(reason) + ".");
    return;
  }
  QString text = "Indexing pages has been finished!";
  if (const std::string note = LimitNote(progress, Crawl->MaxPages()); !note.empty()) text += "\n\n" + DisplayText(note);
  // The counts by outcome and what changed since the last crawl stand below the notice's
  // own words.
  QString details = DisplayText(CrawlSummaryText(progress.Rows, progress.Counts, TSummaryStyle::NonZeroDetails));
  if (const std::string changes = CrawlStore->ChangesSummary(); !changes.empty()) details += "\n" + DisplayText(changes);
  ShowMessage(QString::fromUtf8(ProductName), text, details);
  // Hosts left out entirely deserve words of their own, after the notice.
  QStringList unread;
  for (const std::string& message : Crawl->RobotsMessages()) unread << DisplayText(message);
  if (!unread.isEmpty()) ShowMessage("Warning!", unread.join('\n'));
}

void Tform1::ShowMessage(const QString& caption, const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // a line for robots.txt can be copied
  if (!details.isEmpty()) box.setInformativeText(details);
  box.exec();
}
