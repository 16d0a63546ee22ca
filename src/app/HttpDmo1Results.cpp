// Tform1: the results list, its menu, and saving the site maps.
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QUrl>

#include "app/DisplayText.h"
#include "app/HttpDmo1.h"
#include "app/ResultsFinder.h"
#include "app/ResultsModel.h"
#include "app/StatusBar.h"
#include "app/TemplateEdit.h"
#include "app/WindowPublish.h"
#include "crawl/DateText.h"
#include "output/SitemapOutput.h"
#include "output/SitemapSubmit.h"
#include "varnholt/ProductInfo.h"

// Sorts the results list, copies or opens its selected URLs, and writes the crawl's rows out as
// site maps. A save picks the dialog for the format, asks for a path, writes the files and then
// reports what was written. Each of the three dialogs has its own last file name, while the folder
// memory in SaveFolders is shared. A successful save marks the results as saved, which lets the
// window close or start a new crawl without asking, and records the format for the next save by
// key.
void Tform1::ListView1ColumnClick(int column, Qt::SortOrder order) {
  SortColumn = column;
  Model->sort(column, order);
}

// Row numbers in the list follow the current sorting, so RowIndex turns each into the crawl's own
// row before its URL is read. The result has one URL per line and is empty when nothing is
// selected.
QString Tform1::SelectedUrls() const {
  QStringList urls;
  for (const int row : SelectedListRows(ListView1))
    urls << DisplayText(Model->CrawlRows().Url(Model->RowIndex(row)));
  return urls.join(u'\n');
}

void Tform1::ShowResultsMenu(const QPoint& position) {
  PopupMenu1->popup(ListView1->viewport()->mapToGlobal(position));
}

void Tform1::copyurl1Click() {
  const QString urls = SelectedUrls();
  if (!urls.isEmpty()) QGuiApplication::clipboard()->setText(urls);
}

void Tform1::OpenURL1Click() {
  // Only the first selected URL is opened, however many rows are chosen.
  const QString url = SelectedUrls().section(u'\n', 0, 0);
  if (url.isEmpty()) return;
  if (!QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode)))
    ShowMessage("Warning!", "No web browser was found to open " + url);
}

void Tform1::BitBtn7MouseUp() { PopupMenu2->popup(QCursor::pos()); }

QString Tform1::LastFileName(const QFileDialog* dialog) const {
  // Without this test a null dialog would equal any of the three members that is itself still
  // null, and would get that one's file name.
  if (!dialog) return {};
  if (dialog == SaveDialog1) return LastFileName1;
  if (dialog == SaveDialog2) return LastFileName2;
  if (dialog == SaveDialog3) return LastFileName3;
  return {};
}

// Sets path and returns true only for an accepted, non-empty choice. After a cancel the remembered
// name and folder stay as they were.
bool Tform1::RunSaveDialog(QFileDialog* dialog, QString& path) {
  // A reference, so the assignment below updates the member itself. Any dialog other than the
  // first two is taken to be SaveDialog3.
  QString& last = dialog == SaveDialog1 ? LastFileName1 : dialog == SaveDialog2 ? LastFileName2 : LastFileName3;
  SaveFolders.Prepare(dialog, last);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return false;
  path = files.first();
  last = path;
  SaveFolders.Remember(path);
  return true;
}

std::string Tform1::TemplateText(const QPlainTextEdit* memo) const { return TemplateBytes(memo->toPlainText()); }

QFileDialog* Tform1::SaveDialogFor(TSitemapFormat format) {
  switch (format) {
    case TSitemapFormat::HtmlUrl:
    case TSitemapFormat::HtmlTitle:
      return SaveDialog(SaveDialog2, "SaveDialog2", "htm", "Html file (*.htm)");
    case TSitemapFormat::Xml:
      return SaveDialog(SaveDialog3, "SaveDialog3", "xml", "XML file (*.xml)");
    case TSitemapFormat::Text:
      // Text leaves the switch for the return below it, which also gives every path through the
      // function a result.
      break;
  }
  return SaveDialog(SaveDialog1, "SaveDialog1", "txt", "Text file (.txt) (*.txt)");
}

// Returns true only when the files were written. SaveBeforeGoingOn passes this on, so a cancelled
// dialog or a failed write also stops the closing or the new crawl that asked for the save.
bool Tform1::SaveSitemap(TSitemapFormat format) {
  std::string publishedAt;
  // Checked before the file dialog opens, so a bad address is reported before the user has picked
  // a name.
  if (!ValidatePublishedAt(&publishedAt)) return false;
  QString path;
  if (!RunSaveDialog(SaveDialogFor(format), path)) return false;
  const std::string page = TemplateText(Memo4), header = TemplateText(Memo10), entry = TemplateText(Memo11);
  const std::string prefix = SitemapLocationPrefix(Crawl->CrawlStartingUrl(), publishedAt);
  const std::string dateText = TodayDateText();
  TSitemapRequest request;
  request.Format = format;
  request.Templates = {page, header, entry};
  request.Templates.Extras = Crawl->SitemapExtras();
  request.DateText = dateText;
  request.PageCount = Crawl->IndexedList().Count();
  request.LocationPrefix = prefix;
  request.Limits = SitemapLimits;
  const TSitemapWritten written =
      SaveSitemapFiles(Model->RowsForSitemap(), request, QFile::encodeName(path).toStdString());
  if (!written.Result.Ok) {
    // The rows are not in any file: closing must still ask.
    ShowMessage("Warning!", "The site map could not be saved.\n" + DisplayText(written.Result.Error));
    return false;
  }
  // Holds until the next row arrives, when RowAdded sets it back to false.
  ResultsSaved = true;
  LastSaveFormat = format;
  QStringList names;
  // One save can produce several files, so the names come from the paths actually written, not
  // from the one chosen.
  for (const std::string& file : written.Paths) names << QFileInfo(QFile::decodeName(file.c_str())).fileName();
  StatusBar1->SetPanelText(0, "Saved: " + names.join(", "));
  // What to tell search engines; an HTML site map is for people and gets no advice.
  const QString submit = DisplayText(SitemapSubmitText(format, written.Paths, prefix));
  // Several files are always announced, since the user chose only one name. A single file is
  // announced only when there is advice to show and the save was not made on the way to closing or
  // a new crawl.
  if (names.size() > 1)
    ShowMessage(QString::fromUtf8(ProductName),
                QStringLiteral("The site map was saved as %1 files:\n").arg(names.size()) + names.join('\n'), submit);
  else if (!submit.isEmpty() && !SavingToGoOn)
    ShowMessage(QString::fromUtf8(ProductName), "The site map was saved as " + names.join(QString()) + ".", submit);
  // Search engines take XML and text site maps: whether robots.txt names the one saved.
  if (format == TSitemapFormat::Xml || format == TSitemapFormat::Text)
    Publish->SitemapSaved(prefix + UserBytes(QFileInfo(path).fileName()));
  return true;
}
