/*
 * Ties the window's current crawl to a state store on disk. OpenForStart closes the former store,
 * opens the one for the address, settles with the user whether to resume, and only then makes it
 * the engine's recorder. From there a timer lets the store commit what is due, until Close takes
 * it all down again.
 */
#include "app/WindowCrawlStore.h"

#include <QMessageBox>
#include <QString>

#include <cctype>
#include <ctime>

#include "output/PageChanges.h"
#include "store/RunChanges.h"
#include "store/RunSettings.h"

TWindowCrawlStore::TWindowCrawlStore(TCrawlEngine& engine) : Engine(engine) {
  CommitTimer.setInterval(static_cast<int>(TCrawlStore::BatchMs));
  QObject::connect(&CommitTimer, &QTimer::timeout, [this] {
    if (Store) Store->CommitIfDue();
  });
}

TWindowCrawlStore::~TWindowCrawlStore() { Close(); }

void TWindowCrawlStore::Close() {
  CommitTimer.stop();
  // The engine holds a bare pointer to the store, so it must let go before the store is destroyed.
  Engine.SetRecorder(nullptr);
  Store.reset();  // commits
}

bool TWindowCrawlStore::OpenForStart(QWidget* parent, TCrawlSettings& crawl, std::optional<TCrawlSeed>& seed) {
  Close();
  Started = std::time(nullptr);
  const std::string path = DefaultStatePath(crawl.StartingUrl);
  if (path.empty() || !MakeStateFolders(path)) return true;
  TStoreOpenResult opened = TCrawlStore::Open(path);
  if (!opened.Store) return true;  // the crawl runs as it did before there were stores
  TCrawlStore& store = *opened.Store;
  const std::optional<TStoredRun> unfinished = store.UnfinishedRun();
  if (unfinished && unfinished->StartingUrl == crawl.StartingUrl) {
    const QString question =
        QString("An unfinished crawl of this site was found (%1 pages). Continue it?").arg(unfinished->Listed);
    QMessageBox box(QMessageBox::Question, "Confirm", question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    parent);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    // Store is not set yet, so the opened store goes with the local result and the engine stays
    // without a recorder.
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) {
      // The page limit lives in the engine, not in the crawl settings, so it passes through a
      // local and is written back.
      std::size_t maxPages = Engine.MaxPages();
      ApplyRunSettings(unfinished->Settings, crawl, maxPages);
      Engine.SetMaxPages(maxPages);
      seed = store.ResumeRun();
    }
  }
  if (!seed) store.BeginRun(crawl.StartingUrl, RunSettingsOf(crawl, Engine.MaxPages()));
  Store = std::move(opened.Store);
  Engine.SetRecorder(Store.get());
  CommitTimer.start();
  return true;
}

void TWindowCrawlStore::Commit() {
  if (Store) Store->Commit();
}

void TWindowCrawlStore::CrawlInterrupted() {
  // The outcome has to be recorded before Close, which lets the store go.
  if (Store) Store->RunEnded(TRunOutcome::Interrupted);
  Close();
}

std::string TWindowCrawlStore::ChangesSummary() const {
  if (!Active()) return {};
  const TRunChanges changes = CompareWithPreviousRun(
      *Store, {Engine.Results(), Engine.IndexedList(), Engine.ChangedList(), Engine.RobotsLeftOutList(), Started}, false);
  std::string text = RunChangesText(changes);
  // The cast matters because toupper is undefined for negative values. In an empty text the first
  // character is the terminating zero, which stays zero.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));  // it begins the line
  return text;
}
