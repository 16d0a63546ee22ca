// Tform1: creation and layout of the main window.
#include "app/HttpDmo1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/BusySpinner.h"
#include "app/DisplayText.h"
#include "app/Glyphs.h"
#include "app/LinkLabel.h"
#include "app/RenderChoice.h"
#include "app/ResultColumns.h"
#include "app/ResultsFinder.h"
#include "app/ResultsHeader.h"
#include "app/ResultsModel.h"
#include "app/LoginGroup.h"
#include "app/ScopeGroup.h"
#include "app/SiteTreePage.h"
#include "app/SpinEdit.h"
#include "app/StatusBar.h"
#include "app/TemplateEdit.h"
#include "app/WidthFollower.h"
#include "app/WindowPublish.h"
#include "app/WindowSettings.h"
#include "crawl/TrustedCertificates.h"
#include "discovery/LinkAdmission.h"
#include "render/ChromiumRenderer.h"
#include "varnholt/ProductInfo.h"

namespace {

const QColor GroupCaptionColour(0, 70, 213);
const QColor Navy(0, 0, 128);

// Works in two ways. Without a width the label shrinks to its text, and callers may then read its
// geometry to place the next control. With a width it gets a fixed box, 16 high if no height is
// given, and wraps when the box is taller than 16: the filter's explanation at 330 by 50 wraps, a
// 16 pixel hint would stay on one line.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int width = 0, int height = 0) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (width > 0) {
    label->setWordWrap(height > 16);
    label->setGeometry(x, y, width, height > 0 ? height : 16);
  } else {
    label->move(x, y);
    label->adjustSize();
  }
  return label;
}

// A group box whose caption is drawn in the group colour while its contents keep the
// normal text colour.
QGroupBox* StyledGroup(QGroupBox* group, const QRect& geometry) {
  group->setGeometry(geometry);
  group->setStyleSheet(QStringLiteral("QGroupBox { color: rgb(%1, %2, %3); }")
                           .arg(GroupCaptionColour.red())
                           .arg(GroupCaptionColour.green())
                           .arg(GroupCaptionColour.blue()));
  return group;
}
QGroupBox* AddGroup(QWidget* parent, const QString& caption, const QRect& geometry) {
  return StyledGroup(new QGroupBox(caption, parent), geometry);
}

// Returns the control with its own type, so that creating, naming, placing and assigning to a
// member fit in one expression. The geometry is relative to the control's parent, and the object
// name is what findChild looks up.
template <class TControl>
TControl* Named(TControl* control, const char* name, const QRect& geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

// A hint is shown beside its control and as the control's tooltip.
void Hint(QWidget* control, const QString& text) { control->setToolTip(text.trimmed()); }

// Turns wrapping on whatever the height, unlike AddLabel, which leaves it off for boxes of 16
// pixels or less. The grey is set for the active and inactive colour groups, so a disabled hint
// keeps the palette's disabled colour.
QLabel* AddHint(QWidget* parent, QWidget* control, const QString& text, const QRect& geometry) {
  Hint(control, text);
  QLabel* label = AddLabel(parent, text, geometry.x(), geometry.y(), geometry.width(), geometry.height());
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Active, QPalette::WindowText, QColor(85, 85, 85));
  pal.setColor(QPalette::Inactive, QPalette::WindowText, QColor(85, 85, 85));
  label->setPalette(pal);
  return label;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, const QRect& geometry, const QString& text = {}) {
  auto* edit = Named(new QLineEdit(text, parent), name, geometry);
  return edit;
}

QPixmap GlyphPixmap(const QIcon& icon) { return icon.pixmap(16, 16); }

}  // namespace

Tform1::Tform1(std::string programFolder, QWidget* parent)
    : QWidget(parent), Folder(std::move(programFolder)), StartIcon(StartGlyph()), StopIcon(StopGlyph()) {
  // File names are appended to Folder directly, so it must end in a slash. An empty folder stays
  // empty: adding a slash would turn the names into paths at the file system's root.
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  setObjectName("form1");
  setWindowTitle(QString::fromUtf8(ProductName));
  QFont windowFont = font();
  windowFont.setPixelSize(11);
  setFont(windowFont);

  // Must be known before BuildWindow, which decides from it whether the developer pages join the
  // tab control.
  ShowAllTabs = QFileInfo::exists(QString::fromStdString(Folder + "showalltabs.txt"));
  // Creates the widgets that the rest of the constructor relies on: Memo5 with the extension list,
  // PopupMenu2, StatusBar1, and the groups that findChild looks up by name.
  BuildWindow();

  // The extension list is read once, now; later edits of Memo5 change nothing.
  TCrawlServices services;
  services.MakeRenderer = ChromiumRendererFactory();
  // On the Connection group's row of "Use proxy", in line with the fields below it.
  RenderJsChoice = AddRenderChoice(findChild<QGroupBox*>("GroupBox3"), 140, 102, static_cast<bool>(services.MakeRenderer));
  // Moves services away, so the render choice above has to test MakeRenderer first. The extension
  // text comes from Memo5, which is filled even when its page is not in the tab control.
  Crawl = std::make_unique<TCrawlEngine>(*this, TemplateText(Memo5), std::move(services));
  CrawlStore = std::make_unique<TWindowCrawlStore>(*Crawl);
  // Takes two callbacks. The first gathers the HTTP settings from the controls each time it is
  // called, so it sees the user's current entries, and gives nothing when the proxy fields do not
  // pass ValidateProxy. The second reports progress in the status bar.
  Publish = new TWindowPublish(*findChild<QGroupBox*>("GroupBoxSearchEngines"), *PopupMenu2, *Crawl, *CrawlStore,
                               [this]() -> std::optional<THttpSettings> {
                                 THttpSettings http;
                                 if (!ValidateProxy(http)) return std::nullopt;
                                 http.Agent = UserBytes(ComboBox1->currentText());
                                 TakeTrustedCertificatesFromEnvironment(
                                     http, [](const char* name) { return std::getenv(name); });
                                 return http;
                               },
                               [this](const QString& line) {
                                 // Adds to the panel's text instead of replacing it: "Saved."
                                 // followed by "Sent." shows "Saved. Sent.". The tooltip carries
                                 // the same text, for when it is longer than the panel is wide.
                                 const QString text = StatusBar1->PanelText(0) + " " + line;
                                 StatusBar1->SetPanelText(0, text);
                                 StatusBar1->Panel(0)->setToolTip(text);
                               });
  // Has to precede ShowRecentAddresses below, which would otherwise run before the kept addresses
  // are loaded.
  Recent.Load(Folder + "recent.dat");
  // The model sits on the engine's results, so it comes after the engine and before the list,
  // finder and breakdown page that are given it.
  Model = new TResultsModel(Crawl->Results(), this);
  ListView1->setModel(Model);
  ListHeader = new TResultsHeader(ListView1);
  Finder = new TResultsFinder(this, Panel2, ListView1, Model);
  SiteTreeTab = new TSiteTreePage(Crawl->Results(), Model, PageControl1);
  SiteTreeTab->setObjectName("SiteTreeTab");
  // "Settings" is at index 1, so this page lands at index 2, ahead of the developer pages when
  // those are shown. Inserting behind the current page leaves the selection on the first tab.
  PageControl1->insertTab(PageControl1->indexOf(TabSheet4) + 1, SiteTreeTab, "Site brea&kdown");
  ShowRecentAddresses();

  connect(SpinEdit1, &QSpinBox::valueChanged, this, &Tform1::SpinEdit1Change);
  connect(SpinEdit2, &QSpinBox::valueChanged, this, &Tform1::SpinEdit2Change);
  connect(SpinEdit3, &QSpinBox::valueChanged, this, &Tform1::SpinEdit3Change);
  // The handlers are connected after the spin edits got their first values, and valueChanged
  // reports changes only. These calls pass the starting values on by hand.
  SpinEdit1Change(SpinEdit1->value());
  SpinEdit2Change(SpinEdit2->value());
  SpinEdit3Change(SpinEdit3->value());

  setMinimumSize(DesignClientWidth, DesignClientHeight);
  const QScreen* screen = QGuiApplication::primaryScreen();
  resize(screen ? DefaultSize(screen->availableGeometry()) : QSize(DesignClientWidth, DesignClientHeight));
  // A hidden widget gets its resize event no sooner than it is shown, so the layout is done here
  // by hand. FormResize uses StatusBar1 and Finder, which exist by now.
  FormResize();
  BuildDesk();
}

// Resetting by hand fixes the order whatever the order in which the members are declared, and does
// it while the child widgets still exist: QWidget's destructor deletes those later.
Tform1::~Tform1() {
  // The store is committed and let go first, then the engine: aborting its clients may
  // still report to this window.
  CrawlStore.reset();
  Crawl.reset();
}

void Tform1::BuildWindow() {
  Label33 = new TLinkLabel("About", Navy, Qt::red, this);
  Label33->setObjectName("Label33");
  Label33->adjustSize();
  connect(Label33, &TLinkLabel::clicked, this, &Tform1::Label33Click);

  PageControl1 = Named(new QTabWidget(this), "PageControl1", {10, 11, 697, DesignTabHeight});
  // Pairs the address of each page member with its object name, so that the loop can both create
  // the page and fill the member. The order here is not the tab order, which follows from the
  // addTab calls below.
  const std::pair<QWidget**, const char*> pages[] = {{&TabSheet3, "TabSheet3"}, {&TabSheet7, "TabSheet7"},
                                                     {&TabSheet6, "TabSheet6"}, {&TabSheet5, "TabSheet5"},
                                                     {&TabSheet4, "TabSheet4"}, {&TabSheet1, "TabSheet1"},
                                                     {&TabSheet2, "TabSheet2"}};
  for (const auto& [page, name] : pages) {
    *page = new QWidget(this);
    (*page)->setObjectName(QString::fromLatin1(name));
    (*page)->hide();
  }
  // The pages must exist before these calls, which use them as parents. All are filled, whether or
  // not they are shown, since other code reads controls on pages left out, such as Memo5.
  BuildSiteMapTab();
  BuildSettingsTab();
  BuildSearchOnSiteTab();
  BuildTabSheet2();
  // Only the pages a user may see are in the tab control, so that neither Ctrl+Tab nor the
  // mouse wheel over the tab bar can reach the others. The keyword search, list search and
  // options belong to features not offered here; the developer pages need developer mode.
  // A page left out stays hidden with its design values.
  PageControl1->addTab(TabSheet3, "Site &Map ");
  PageControl1->addTab(TabSheet4, "Se&ttings");
  if (ShowAllTabs) {
    PageControl1->addTab(TabSheet1, "Search on site");
    PageControl1->addTab(TabSheet2, "TabSheet2");
  }
  PageControl1->setCurrentWidget(TabSheet3);
  // Connected after the pages are added and the first one selected, so building the tab control
  // does not run TabChanged.
  connect(PageControl1, &QTabWidget::currentChanged, this, &Tform1::TabChanged);

  BuildButtonRow();
  BuildResultsList();
  BuildReportActions();
  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  Label33->raise();  // above the tab control's empty strip
}

void Tform1::BuildSiteMapTab() {
  QWidget* page = TabSheet3;
  QLabel* startingCaption = AddLabel(page, "Starting &URL:", 16, 14);
  ComboBox4 = Named(new QComboBox(page), "ComboBox4", {16, 30, 520, 22});
  ComboBox4->setEditable(true);
  ComboBox4->setInsertPolicy(QComboBox::NoInsert);  // the recent list is the engine's
  // An editable combo box gets a completer of its own, which would extend a typed address to a
  // listed one. It belongs to the line edit, so this must follow setEditable.
  ComboBox4->setCompleter(nullptr);
  ComboBox4->setMaxVisibleItems(12);
  ComboBox4->lineEdit()->setObjectName("Edit1");
  ComboBox4->installEventFilter(this);
  startingCaption->setBuddy(ComboBox4);

  QGroupBox* limits = AddGroup(page, "Search limitations", {16, 66, 290, 110});
  limits->setObjectName("GroupBox1");
  QLabel* depthCaption = AddLabel(limits, "Searching &depth:", 12, 24);
  ComboBox2 = Named(new QComboBox(limits), "ComboBox2", {12, 42, 220, 22});
  ComboBox2->addItems({"All pages (no depth limit)", "Only first page (depth 0)", "First page and sublinks (depth 1)"});
  // The index is one more than the depth, because index 0 means no limit: depth 0 is at 1, depth 1
  // at 2, and this loop puts depth 2 at 3. Adding or reordering entries shifts that relation for
  // whoever reads the index.
  for (int depth = 2; depth <= MaxDepthLimit; ++depth) ComboBox2->addItem(QStringLiteral("Depth %1").arg(depth));
  ComboBox2->setCurrentIndex(0);
  ComboBox2->setMaxVisibleItems(12);
  depthCaption->setBuddy(ComboBox2);
  AddHint(limits, ComboBox2, "Set how deep to go with indexing ", {12, 72, 276, 16});

  QGroupBox* filter = AddGroup(page, "URL filter", {322, 66, 354, 222});
  filter->setObjectName("GroupBox2");
  QLabel* about = AddLabel(
      filter, "Limit indexing to specific pages or skip some of them.Multiple items are separated by space or coma.", 12,
      18, 330, 50);
  about->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The inner assignment creates the edit and keeps it in the member while the label takes it as
  // buddy. The buddy is what the underlined letter of the caption moves the focus to.
  AddLabel(filter, "U&RL must contain:", 12, 72)->setBuddy(Edit10 = AddEdit(filter, "Edit10", {12, 90, 330, 22}));
  CheckBox4 = Named(new QCheckBox("&All words (checked)    Any (unchecked)", filter), "CheckBox4", {12, 114, 330, 20});
  AddLabel(filter, "URL must &not contain:", 12, 146)->setBuddy(Edit11 = AddEdit(filter, "Edit11", {12, 164, 330, 22}));
  CheckBox5 = Named(new QCheckBox("All &words (checked)    Any (unchecked)", filter), "CheckBox5", {12, 188, 330, 20});
  ScopeGroup = static_cast<TScopeGroup*>(StyledGroup(new TScopeGroup(page), {16, 180, 290, 112}));

  // An enlarged window gives its extra width to the address and the URL filter; the tab
  // control has its design width now.
  auto* follower = new TWidthFollower(PageControl1, PageControl1->width());
  // The two groups on the left are not in this list and keep their design width.
  for (QWidget* widget : std::initializer_list<QWidget*>{ComboBox4, filter, about, Edit10, Edit11})
    follower->Follow(widget);
}

void Tform1::BuildSettingsTab() {
  QGroupBox* connection = AddGroup(TabSheet4, "Connection", {16, 6, 656, 208});
  connection->setObjectName("GroupBox3");
  QWidget* g = connection;

  // Rows share three columns: captions at 12, fields at 140 and hints to the right of the fields.
  // A new row has to fit within the group's height of 208, as the next group starts at 216 on the
  // page.
  SpinEdit1 = Named(new TSpinEdit(TimeoutSecondsRange, g), "SpinEdit1", {140, 20, 64, 22});
  AddLabel(g, "Tim&eout (seconds):", 12, 24)->setBuddy(SpinEdit1);
  AddHint(g, SpinEdit1, "To abort thread that show no activity for longer time", {216, 24, 428, 16});

  SpinEdit2 = Named(new TSpinEdit(ClientCountRange, g), "SpinEdit2", {140, 46, 64, 22});
  AddLabel(g, "Max t&hreads to run:", 12, 50)->setBuddy(SpinEdit2);
  AddHint(g, SpinEdit2,
          "How many pages are processed simultaneously.Too many threads can slowdown computer.Optimal is 10 threads",
          {216, 44, 428, 28});

  ComboBox1 = Named(new QComboBox(g), "ComboBox1", {140, 74, 340, 22});
  AddLabel(g, "&Identify as:", 12, 78)->setBuddy(ComboBox1);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setCompleter(nullptr);
  // These are suggestions: the box is editable, and the agent sent when publishing is its current
  // text, listed or not.
  ComboBox1->addItems({"Mozilla/3.0 (compatible)", "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; bgft)",
                       "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) AppleWebKit/xxx.x (KHTML like Gecko) Safari/12x.x",
                       "Opera/5.0 (Linux 2.0.38 i386; U) [en]", "Opera/9.20 (Windows NT 5.1; U; en)"});
  ComboBox1->setCurrentIndex(0);
  AddHint(g, ComboBox1, "How web server sees you", {490, 78, 158, 16});

  CheckBox6 = Named(new QCheckBox("&Use proxy", g), "CheckBox6", {12, 102, 96, 20});
  AddHint(g, CheckBox6, "To connect to Internet via proxy server.Leave unchecked to connect directly to Internet",
          {112, 104, 532, 16});

  AddLabel(g, "Pro&xy:", 12, 132)->setBuddy(Edit12 = AddEdit(g, "Edit12", {140, 128, 240, 22}));
  AddLabel(g, "P&ort", 392, 132)->setBuddy(Edit13 = AddEdit(g, "Edit13", {424, 128, 64, 22}, "80"));
  AddLabel(g, "Prox&y username:", 12, 158)->setBuddy(Edit14 = AddEdit(g, "Edit14", {140, 154, 160, 22}));
  AddLabel(g, "Proxy pass&word:", 316, 158)->setBuddy(Edit15 = AddEdit(g, "Edit15", {424, 154, 160, 22}));
  Edit15->setEchoMode(QLineEdit::Password);

  SpinEdit3 = Named(new TSpinEdit(MaxPagesRange, g), "SpinEdit3", {140, 180, 96, 22});
  AddLabel(g, "M&ax pages:", 12, 184)->setBuddy(SpinEdit3);
  AddHint(g, SpinEdit3, "The crawl ends when this many pages are listed", {248, 178, 240, 28});
  // Back to the design values, once the user agrees (TWindowSettings).
  ResetSettingsButton = Named(new QPushButton("&Reset settings", g), "ButtonResetSettings", {532, 178, 112, 25});

  BuildSearchEnginesGroup();
  // The cast is sound because StyledGroup returns the very pointer it was given, merely typed as
  // QGroupBox.
  LoginGroup = static_cast<TLoginGroup*>(StyledGroup(new TLoginGroup(TabSheet4), {16, 298, 656, TLoginGroup::Height}));
}

// The rules for a site map that search engines accept.
void Tform1::BuildSearchEnginesGroup() {
  QGroupBox* group = AddGroup(TabSheet4, "Search engines", {16, 216, 656, 82});
  group->setObjectName("GroupBoxSearchEngines");
  QWidget* g = group;
  ObeyRobotsBox = Named(new QCheckBox("O&bey robots.txt", g), "CheckBoxObeyRobots", {12, 17, 180, 20});
  ListIndexableBox = Named(new QCheckBox("List only pa&ges that search engines index", g), "CheckBoxListIndexable",
                           {200, 17, 420, 20});
  // Both rules start switched on, while the check boxes created further down keep Qt's default of
  // unchecked.
  ObeyRobotsBox->setChecked(true);
  ListIndexableBox->setChecked(true);
  // Each field follows its caption, whatever width the font gives the caption.
  QLabel* delayCaption = AddLabel(g, "Delay between re&quests (ms)", 12, 43);
  // Relies on AddLabel having sized the caption to its text. If the caption ends at 170, the field
  // starts at 178 and is 64 wide, and the next caption starts 20 further on, at 262.
  const int delayLeft = delayCaption->geometry().right() + 8;
  DelayEdit = Named(new TSpinEdit(DelayMsRange, g), "SpinEditDelay", {delayLeft, 39, 64, 22});
  delayCaption->setBuddy(DelayEdit);
  QLabel* publishedCaption = AddLabel(g, "Site maps are publishe&d at:", delayLeft + 64 + 20, 43);
  const int publishedLeft = publishedCaption->geometry().right() + 8;
  // The width is what remains up to 644, which leaves a margin of 12 in the 656 wide group. A
  // field starting at 400 becomes 244 wide.
  PublishedAtEdit = AddEdit(g, "EditSitemapUrl", {publishedLeft, 39, 644 - publishedLeft, 22});
  publishedCaption->setBuddy(PublishedAtEdit);
  Hint(PublishedAtEdit, "Where the parts of a split site map are found; empty: the starting URL's address");
  // A crawl rule beside these: off, URLs compare as RFC 3986 says, so a server that tells
  // letter case apart loses no page.
  FoldCaseBox = Named(new QCheckBox("Treat URLs that di&ffer only in letter case as one page", g), "CheckBoxFoldCase",
                      {12, 62, 420, 20});
  // What the XML site map lists of each page beyond its address (off, its entries are as
  // before), each box after the one before it on its row, as wide as its caption needs.
  const auto after = [](const QCheckBox* box) { return box->x() + box->sizeHint().width() + 16; };
  // The generous widths given at creation are cut to what the captions need. ListIndexableBox
  // would otherwise reach from 200 to 620 and overlap the box placed after it. The helper above
  // measures by size hint, so it does not depend on these calls having run.
  FoldCaseBox->resize(FoldCaseBox->sizeHint().width(), 20);
  ListIndexableBox->resize(ListIndexableBox->sizeHint().width(), 20);
  HreflangBox = Named(new QCheckBox("List la&nguage versions (hreflang)", g), "CheckBoxHreflang",
                      {after(FoldCaseBox), 62, 0, 20});
  HreflangBox->resize(HreflangBox->sizeHint().width(), 20);
  ImagesBox = Named(new QCheckBox("&List images", g), "CheckBoxImages", {after(ListIndexableBox), 17, 0, 20});
  ImagesBox->resize(ImagesBox->sizeHint().width(), 20);
}

void Tform1::BuildSearchOnSiteTab() {
  QWidget* page = TabSheet1;
  Panel1 = Named(new QFrame(page), "Panel1", {0, 0, 689, 32});
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Edit6 = AddEdit(Panel1, "Edit6", {6, 5, 260, 22}, "Edit6");
  Edit7 = AddEdit(Panel1, "Edit7", {272, 5, 260, 22}, "Edit6");  // the system shows "Edit6" in both
  Button4 = Named(new QPushButton("Button4", Panel1), "Button4", {538, 4, 75, 25});
  connect(Button4, &QPushButton::clicked, this, &Tform1::Button4Click);

  // Takes the member pointer by reference and fills it. Without wrapping, each line of a template
  // stays one line on screen.
  auto addMemo = [page](QPlainTextEdit*& memo, const char* name, const QRect& geometry, const char* text) {
    memo = Named(new QPlainTextEdit(page), name, geometry);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(EditorText(text));
  };
  addMemo(Memo4, "Memo4", {4, 38, 236, 214}, DefaultPageTemplate);
  addMemo(Memo10, "Memo10", {246, 38, 170, 214}, DefaultHeaderTemplate);
  addMemo(Memo11, "Memo11", {422, 38, 150, 214}, DefaultEntryTemplate);
  // The constructor reads this text back as the engine's extension list, so it must be filled
  // before the engine is made.
  addMemo(Memo5, "Memo5", {578, 38, 52, 214}, DefaultSkipExtensionsText);

  Label3 = Named(new QLabel("Label3", page), "Label3", {636, 38, 52, 16});
  Label4 = Named(new QLabel("Threads:", page), "Label4", {636, 56, 52, 16});
  Label6 = Named(new QLabel("Label6", page), "Label6", {636, 74, 52, 16});
  Label7 = Named(new QLabel("Label7", page), "Label7", {636, 92, 52, 16});
  Image1 = Named(new QLabel(page), "Image1", {636, 114, 16, 16});
  Image1->setPixmap(GlyphPixmap(StartIcon));
  Image2 = Named(new QLabel(page), "Image2", {658, 114, 16, 16});
  Image2->setPixmap(GlyphPixmap(StopIcon));

  Button3 = Named(new QPushButton("save spidered", page), "Button3", {4, 260, 110, 25});
  connect(Button3, &QPushButton::clicked, this, &Tform1::Button3Click);
  Button2 = Named(new QPushButton("Disable/enable", page), "Button2", {120, 260, 110, 25});
  connect(Button2, &QPushButton::clicked, this, &Tform1::Button2Click);
}

void Tform1::BuildTabSheet2() {
  // Makes Edit2, Edit3 and Edit4 at heights 16, 46 and 76. No member keeps them: the page owns
  // them, and they can be reached by object name.
  for (int k = 0; k < 3; ++k) {
    const QString name = QStringLiteral("Edit%1").arg(k + 2);
    auto* edit = new QLineEdit(TabSheet2);
    edit->setObjectName(name);
    edit->setGeometry(16, 16 + k * 30, 300, 22);
  }
}

void Tform1::BuildButtonRow() {
  // FormResize repeats this position and height, so a change here has to be made there too.
  Panel2 = Named(new QFrame(this), "Panel2", {4, DesignTabHeight + 15, 702, 33});
  BitBtn5 = Named(new QPushButton(StartIcon, "&Start", Panel2), "BitBtn5", {22, 4, 90, 25});
  BitBtn6 = Named(new QPushButton(StopIcon, "Stop/&Pause", Panel2), "BitBtn6", {121, 4, 90, 25});
  // Nothing is running when the window opens, so there is nothing to stop.
  BitBtn6->setEnabled(false);
  BitBtn7 = Named(new QPushButton(SaveGlyph(), "Sa&ve", Panel2), "BitBtn7", {221, 4, 90, 25});
  // Save gets an event filter where its neighbours get a clicked connection, so the window sees
  // the button's mouse and key events before the button does.
  BitBtn7->installEventFilter(this);
  connect(BitBtn5, &QPushButton::clicked, this, &Tform1::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &Tform1::BitBtn6Click);

  // A child of the window, not of Panel2, placed over the panel's left end. It covers 6 to 22, and
  // the Start button begins at 4 + 22 = 26, so the two do not touch.
  Animate1 = new TBusySpinner(this);
  Animate1->setObjectName("Animate1");
  Animate1->move(6, DesignTabHeight + 28);
  Animate1->raise();

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  const QIcon htmlIcon = BadgeGlyph("H", QColor(225, 110, 30));
  // Creates the entry in the menu, which owns it, and stores it in the member passed by reference.
  // For two entries the object name differs from the member's name: SaveHtmlWithTitleLinks is
  // "Saveintextfilelinebyline1" and SaveUrlList is "SaveintextfileEmailscomaseparated1". A lookup
  // by name needs the string.
  auto addSave = [this](QAction*& action, const char* name, const QIcon& icon, const QString& caption) {
    action = PopupMenu2->addAction(icon, caption);
    action->setObjectName(QString::fromLatin1(name));
  };
  addSave(SaveasHTMLfileURLofpageaslink1, "SaveasHTMLfileURLofpageaslink1", htmlIcon,
          "Save as HTML file (Page URL as link)");
  addSave(SaveHtmlWithTitleLinks, "Saveintextfilelinebyline1", htmlIcon, "Save as HTML file (Page Title as link)");
  addSave(SaveasGoogleXMLsitemap1, "SaveasGoogleXMLsitemap1", BadgeGlyph("X", QColor(40, 150, 70)),
          "Save as  Google XML sitemap");
  addSave(SaveUrlList, "SaveintextfileEmailscomaseparated1",
          BadgeGlyph("T", QColor(90, 100, 120)), "Save as text file (URLs only)");
  // Copies the action pointers, so it must come after the addSave calls that set them. A new save
  // form needs both an addSave call and a row here, or its entry does nothing when chosen.
  const std::pair<QAction*, TSitemapFormat> saveEntries[] = {{SaveasHTMLfileURLofpageaslink1, TSitemapFormat::HtmlUrl},
                                                             {SaveHtmlWithTitleLinks, TSitemapFormat::HtmlTitle},
                                                             {SaveasGoogleXMLsitemap1, TSitemapFormat::Xml},
                                                             {SaveUrlList, TSitemapFormat::Text}};
  // Queued, so a dialog opens after the menu has closed and handed back the mouse.
  for (const auto& [entry, format] : saveEntries) {
    entry->setData(static_cast<int>(format));  // the form an entry saves, for SaveBeforeGoingOn
    connect(entry, &QAction::triggered, this, [this, format = format] { SaveSitemap(format); }, Qt::QueuedConnection);
  }
}

void Tform1::BuildResultsList() {
  ListView1 = Named(new QTableView(this), "ListView1", {0, DesignListTop, 715, 162});
  ListView1->setShowGrid(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setTabKeyNavigation(false);  // one tab stop: the arrow keys move within it
  ListView1->setWordWrap(false);
  ListView1->setTextElideMode(Qt::ElideRight);
  ListView1->verticalHeader()->setVisible(false);
  // Rows are fixed at 18 pixels, so neither the user nor the contents change their height, and the
  // 16 pixel icons still fit.
  ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ListView1->verticalHeader()->setDefaultSectionSize(18);
  ListView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // arrival order
  ListView1->horizontalHeader()->setSortIndicatorShown(true);
  // Clickable sections are what lets a click move the sort indicator. The view's own sorting is
  // not switched on here: the indicator's change signal is passed to ListView1ColumnClick. That
  // connection is made after the indicator is set to -1, so the setup does not trigger it.
  ListView1->horizontalHeader()->setSectionsClickable(true);
  ListView1->horizontalHeader()->setHighlightSections(false);
  ListView1->horizontalHeader()->setStretchLastSection(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ListView1->setIconSize(QSize(16, 16));
  // A click on a header sorts by it, a second one the other way.
  connect(ListView1->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &Tform1::ListView1ColumnClick);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  copyurl1 = PopupMenu1->addAction(CopyGlyph(), "Copy URL");
  copyurl1->setObjectName("copyurl1");
  N1 = PopupMenu1->addSeparator();
  N1->setObjectName("N1");
  OpenURL1 = PopupMenu1->addAction(OpenGlyph(), "Open URL");
  OpenURL1->setObjectName("OpenURL1");
  connect(copyurl1, &QAction::triggered, this, &Tform1::copyurl1Click);
  connect(OpenURL1, &QAction::triggered, this, &Tform1::OpenURL1Click);
  // Without this policy the view does not send customContextMenuRequested, and ShowResultsMenu
  // would not be called.
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QWidget::customContextMenuRequested, this, &Tform1::ShowResultsMenu);
}

// The caller passes its own pointer by reference, and that pointer is the cache: while it is null
// a dialog is made and stored, later calls return the same one. The name, suffix and filter
// therefore count on the first call alone. The window is the parent and deletes the dialog.
QFileDialog* Tform1::SaveDialog(QFileDialog*& dialog, const char* name, const char* suffix, const char* filter) {
  if (dialog) return dialog;
  // Made on first use, in a folder of our choosing. The first dialog of a run lists the
  // folder Qt remembered from any earlier one before it takes the folder it is given, so a
  // remembered folder that must not be listed is replaced first.
  const QString folder = SaveFolders.StartFolder();
  // Qt's own file dialog keeps its state under this organisation name, apart from the program's
  // settings, so the key below is shared with other Qt programs of the same user.
  QSettings qtSettings(QSettings::UserScope, QStringLiteral("QtProject"));
  const QUrl remembered(qtSettings.value("FileDialog/lastVisited").toString());
  // The order of the tests matters: Usable is asked about local folders only. A key not yet
  // written gives a URL that is not a local file, so it is filled in as well.
  if (!remembered.isLocalFile() || !TSaveDialogFolder::Usable(remembered.toLocalFile()))
    qtSettings.setValue("FileDialog/lastVisited", QUrl::fromLocalFile(folder).toString());
  dialog = new QFileDialog(this, QString(), folder);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // Added when the typed name has no suffix of its own: with "xml", the name "map" is saved as
  // "map.xml".
  dialog->setDefaultSuffix(QString::fromLatin1(suffix));
  dialog->setNameFilter(QString::fromLatin1(filter));
  return dialog;
}

void Tform1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Places the window's main parts from its current size. The tab control and button row keep their
// heights and stretch sideways, and the list takes the height left above the 19 pixel status bar.
// At a width of 715 the results equal the widths set when building: 697 for the tabs and 702 for
// the button row.
void Tform1::FormResize() {
  const int w = width();
  const int h = height();
  Label33->move(w - Label33->width() - 2, 0);
  PageControl1->setGeometry(10, 11, w - 18, DesignTabHeight);
  Panel2->setGeometry(4, DesignTabHeight + 15, w - 13, 33);
  ListView1->setGeometry(0, DesignListTop, w, h - DesignListTop - 19);
  StatusBar1->setGeometry(0, h - 19, w, 19);
  // The first panel takes what is left after 250 pixels for the others: 465 at a width of 715.
  StatusBar1->SetPanelWidth(0, StatusBar1->width() - 250);
  Finder->PlaceField();  // the progress line ends where the filter field begins
  // The label may not exist yet, hence the test. The width is held at zero or more, since the
  // filter field can lie so far left that the difference is negative.
  if (ProgressLabel)
    ProgressLabel->resize(std::max(0, Finder->FilterEdit->x() - ProgressLabel->x() - 6), ProgressLabel->height());
}
