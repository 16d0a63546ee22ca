#pragma once
// Tform1: the main window. It lays out the tabs, settings, button row, results list and
// status bar, owns the crawl engine and follows it as its observer, and holds every handler
// of the window: crawl control, results list, saving, developer tab and closing.

#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/LiveProgress.h"
#include "app/RecentAddresses.h"
#include "app/SaveDialogFolder.h"
#include "app/WindowCrawlStore.h"
#include "crawl/CrawlEngine.h"
#include "crawl/CrawlObserver.h"
#include "output/SitemapFormat.h"
#include "output/SitemapSet.h"

class TWindowPublish;

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TBusySpinner;
class TForm4;
class TLinkLabel;
class TLoginGroup;
class TResultsFinder;
class TResultsHeader;
class TResultsModel;
class TScopeGroup;
class TSiteTreePage;
class TSpinEdit;
class TStatusBar;
class TWindowSettings;

// Whether the window's crawl runs; "Start", "Stop/Pause"/"Continue" and the controls follow it.
enum class TRunState { Idle, Running, Paused };

class Tform1 : public QWidget, public TCrawlObserver {
  Q_OBJECT

 public:
  static constexpr int DesignClientWidth = 715;
  // The tab control is tall enough for the Settings tab's "Login" group.
  static constexpr int DesignTabHeight = 370;
  static constexpr int DesignClientHeight = 602;
  static constexpr int DesignListTop = DesignTabHeight + 51;

  // programFolder ends with "/"; "recent.dat" and "showalltabs.txt" are looked for there
  // and the developer files are written there.
  explicit Tform1(std::string programFolder, QWidget* parent = nullptr);
  ~Tform1() override;

  TCrawlEngine& Engine() { return *Crawl; }
  TResultsModel& ResultsModel() { return *Model; }
  TWindowPublish& Publishing() { return *Publish; }
  bool DeveloperMode() const { return ShowAllTabs; }
  const std::string& ProgramFolder() const { return Folder; }
  // The "Starting URL:" history, as the combo box lists it.
  const TStringList& RecentList() const { return Recent.Lines(); }
  // False from the first row of a crawl until a site map of it has been written; closing
  // asks to save while rows are unsaved.
  bool ResultsSaved = false;

  // Observer of the engine.
  void RowAdded(std::size_t row) override;
  void RowsCleared() override;
  void ProgressChanged(TProgressCause cause, const TCrawlProgress& progress) override;
  void CrawlEnded(bool showNotice) override;

  // Crawl control.
  TRunState RunState() const { return State; }
  void BitBtn5Click();
  void BitBtn6Click();
  // Cleans "Starting URL:" in the field; gives the address, or warns and returns false.
  bool ValidateStartingUrl(std::string& url);
  // Takes "Use proxy" and, when it is ticked, the proxy fields into http; warns and returns
  // false when the host or port cannot be used.
  bool ValidateProxy(THttpSettings& http);
  // Checks "Site maps are published at:": empty, or an http or https URL; gives it trimmed
  // in address, or warns and returns false.
  bool ValidatePublishedAt(std::string* address = nullptr);
  // The Login group and the URL patterns; false (the user told why) when one cannot be used.
  bool ValidateLoginAndScope(THttpSettings& http, TCrawlSettings& crawl);
  void DisableControls();
  void EnableControls();
  static void SetPageControlsEnabled(QWidget* page, bool enabled);
  // All seven pages, in their order, also those that are not in the tab control.
  std::array<QWidget*, 7> TabPages() const {
    return {TabSheet3, TabSheet7, TabSheet6, TabSheet5, TabSheet4, TabSheet1, TabSheet2};
  }
  void SpinEdit1Change(int value);
  void SpinEdit2Change(int value);
  void SpinEdit3Change(int value);
  void TabSheet3Show();
  void TabSheet4Show();
  void TabSheet5Show();

  // Results list.
  // Sorts the list by column, ascending or descending (a header click).
  void ListView1ColumnClick(int column, Qt::SortOrder order);
  void copyurl1Click();
  void OpenURL1Click();
  int SortColumn = -1;  // -1: as the rows arrived

  // Saving.
  void BitBtn7MouseUp();  // opens PopupMenu2 at the mouse cursor
  // The four entries of PopupMenu2: asks for a file name, then writes the site map. True
  // when it was written.
  bool SaveSitemap(TSitemapFormat format);
  QString LastFileName(const QFileDialog* dialog) const;

  // The desk (HttpDmo1Desk.cpp): kept settings, live progress, keys.
  TWindowSettings& Settings() { return *KeptSettings; }
  // "Reset settings": every setting back to its design value, once the user agrees.
  void ResetSettingsClick();
  // Ctrl+S: saves in the form last saved, else opens the save menu below "Save".
  void SaveKeyPressed();
  // F5: "Start" while no crawl runs. Escape: "Stop/Pause" while one runs.
  void StartKeyPressed();
  void PauseKeyPressed();
  // The first size of the window on a screen with that free area: ten rows and both columns
  // of the list in full, never beyond the area, never below the design size.
  static QSize DefaultSize(const QRect& available);

  // Developer tab and About.
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Label33Click();

  // The templates as the writers take them: every line break CR LF.
  std::string TemplateText(const QPlainTextEdit* memo) const;

  // Controls, named as the system names them.
  TLinkLabel* Label33 = nullptr;
  // Holds "Site Map " and "Settings", and in developer mode "Search on site" and
  // "TabSheet2"; the other pages are never in it.
  QTabWidget* PageControl1 = nullptr;
  QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
          *TabSheet5 = nullptr, *TabSheet6 = nullptr, *TabSheet7 = nullptr;
  QComboBox* ComboBox4 = nullptr;  // "Starting URL:"
  QComboBox* ComboBox2 = nullptr;  // "Searching depth:"
  QLineEdit* Edit10 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QLineEdit* Edit11 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  TSpinEdit* SpinEdit1 = nullptr;  // time-out
  TSpinEdit* SpinEdit2 = nullptr;  // clients
  TSpinEdit* SpinEdit3 = nullptr;  // page limit
  QPushButton* ResetSettingsButton = nullptr;  // "Reset settings"
  QComboBox* ComboBox1 = nullptr;  // "Identify as:"
  QCheckBox* CheckBox6 = nullptr;
  QLineEdit *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr, *Edit15 = nullptr;
  // Group "Search engines" of the Settings tab.
  QCheckBox* ObeyRobotsBox = nullptr;     // "Obey robots.txt"
  QCheckBox* ListIndexableBox = nullptr;  // "List only pages that search engines index"
  TSpinEdit* DelayEdit = nullptr;         // "Delay between requests (ms)"
  QLineEdit* PublishedAtEdit = nullptr;   // "Site maps are published at:"
  QCheckBox* FoldCaseBox = nullptr;       // "Treat URLs that differ only in letter case as one page"
  QCheckBox* HreflangBox = nullptr;       // "List language versions (hreflang)"
  QCheckBox* ImagesBox = nullptr;         // "List images"
  TLoginGroup* LoginGroup = nullptr;      // "Login" on the Settings tab
  TScopeGroup* ScopeGroup = nullptr;      // "URL patterns" beside the URL filter
  QComboBox* RenderJsChoice = nullptr;    // "Render pages that need JavaScript" (RenderChoice.h)
  // The limits a saved XML or text site map is split at (tests lower them).
  TSitemapLimits SitemapLimits;
  QFrame* Panel2 = nullptr;
  QPushButton *BitBtn5 = nullptr, *BitBtn6 = nullptr, *BitBtn7 = nullptr;
  TBusySpinner* Animate1 = nullptr;
  QLabel* ProgressLabel = nullptr;  // the running crawl in one line, right of the buttons
  QAction *SaveKey = nullptr, *StartKey = nullptr, *PauseKey = nullptr;
  QTableView* ListView1 = nullptr;
  // The list's columns (widths, hidden, order; State/Restore keep the layout), its filter
  // field and copy, and the "Site breakdown" tab.
  TResultsHeader* ListHeader = nullptr;
  TResultsFinder* Finder = nullptr;
  TSiteTreePage* SiteTreeTab = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *copyurl1 = nullptr, *N1 = nullptr, *OpenURL1 = nullptr;
  // The audit report (HttpDmo1Report.cpp): "Report…" on the button row and in the save
  // menu, "Show the pages that link here" on a row; the dialogs they open.
  QPushButton* ReportButton = nullptr;
  QAction *ReportEntry = nullptr, *LinkingPagesEntry = nullptr;
  QFileDialog* ReportDialog = nullptr;
  // Asks where, then writes the report and, beside it, its broken links ("report.csv" and
  // "report-broken-links.csv") off the window's thread, and tells how it went.
  void WriteReport();
  // Lists the pages that link the selected row's URL, read off the window's thread.
  void ShowLinkingPages();
  QMenu* PopupMenu2 = nullptr;
  // Object names "SaveasHTMLfileURLofpageaslink1", "Saveintextfilelinebyline1" (it saves the
  // HTML site map with title links), "SaveasGoogleXMLsitemap1", and
  // "SaveintextfileEmailscomaseparated1" (it saves the text list of URLs).
  QAction *SaveasHTMLfileURLofpageaslink1 = nullptr, *SaveHtmlWithTitleLinks = nullptr,
          *SaveasGoogleXMLsitemap1 = nullptr, *SaveUrlList = nullptr;
  // Made when first opened (SaveDialogFor); null until then.
  QFileDialog *SaveDialog1 = nullptr, *SaveDialog2 = nullptr, *SaveDialog3 = nullptr;
  // Developer tab "Search on site".
  QFrame* Panel1 = nullptr;
  QLineEdit *Edit6 = nullptr, *Edit7 = nullptr;
  QPushButton *Button4 = nullptr, *Button3 = nullptr, *Button2 = nullptr;
  QPlainTextEdit *Memo4 = nullptr, *Memo10 = nullptr, *Memo11 = nullptr, *Memo5 = nullptr;
  QLabel *Label3 = nullptr, *Label4 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
  QLabel *Image1 = nullptr, *Image2 = nullptr;
  // The About window; created on first use when the program entry did not make it.
  TForm4* Form4 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void resizeEvent(QResizeEvent* event) override;  // FormResize
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  // The progress line, the keys and the kept settings, read from their file.
  void BuildDesk();
  void ShowLiveProgress(const TCrawlProgress& progress);
  void BuildSiteMapTab();
  void BuildSettingsTab();
  void BuildSearchEnginesGroup();
  // The crawl's end in the status bar: pages listed and left out, by reason.
  void ShowCrawlSummary();
  void BuildSearchOnSiteTab();
  void BuildTabSheet2();
  void BuildButtonRow();
  void BuildResultsList();
  void BuildReportActions();
  // The report is there to write after a crawl with a store, while nothing runs.
  void UpdateReportActions();
  bool ReportWriting = false;
  QString LastReportName;
  void FormResize();
  void TabChanged(int index);
  void ShowRecentAddresses();
  // Shows the state on the buttons, the animation and the controls.
  void SetRunState(TRunState state);
  void ShowFinishedNotice();
  // The question before results that were not saved are given up: Yes saves them (in the
  // form last saved, or the one picked from the save menu) and goes on once they are
  // written, No goes on, Cancel (also Escape and the dialog's close button) keeps everything
  // as it is. True when the caller may go on.
  bool MayDiscardResults(const QString& question);
  // Saves in the form last saved, or asks for one with the save menu below "Save"; false
  // when the menu was dismissed or the save was cancelled or failed.
  bool SaveBeforeGoingOn();
  void ShowResultsMenu(const QPoint& position);
  // The URLs of the selected rows in the list's order, one a line.
  QString SelectedUrls() const;
  // Runs a save dialog with its remembered name; false when cancelled.
  bool RunSaveDialog(QFileDialog* dialog, QString& path);
  QFileDialog* SaveDialogFor(TSitemapFormat format);
  // The save dialog kept in dialog, made when it is first needed.
  QFileDialog* SaveDialog(QFileDialog*& dialog, const char* name, const char* suffix, const char* filter);
  bool WriteDeveloperFile(const QString& folder, const char* name, const TStringList& lines);
  // details: more words below the text (empty: none).
  void ShowMessage(const QString& caption, const QString& text, const QString& details = {});

  std::string Folder;
  bool ShowAllTabs = false;
  bool EnterDownInStartingUrl = false;
  TRunState State = TRunState::Idle;
  TRecentAddresses Recent;
  std::unique_ptr<TCrawlEngine> Crawl;
  std::unique_ptr<TWindowCrawlStore> CrawlStore;  // made after the engine, gone before it
  // "IndexNow key" and "Submit changes" in the "Search engines" group, and the robots.txt
  // line after a save (a child of the group).
  TWindowPublish* Publish = nullptr;
  TResultsModel* Model = nullptr;
  QString LastFileName1, LastFileName2, LastFileName3;
  std::optional<TSitemapFormat> LastSaveFormat;  // the form of the last site map written
  // A save made on the way to closing or a new crawl: a single file is not worth a message.
  bool SavingToGoOn = false;
  TSaveDialogFolder SaveFolders;
  QIcon StartIcon, StopIcon;
  TLiveProgress LiveProgress;
  std::unique_ptr<TWindowSettings> KeptSettings;
};
