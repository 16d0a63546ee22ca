// Tform1: the results list, its menu, and saving the site maps.
#include <QClipboard>
#include <QCursor>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QUrl>

#include "app/DisplayText.h"
#include "app/HttpDmo1.h"
#include "app/ResultsModel.h"
#include "app/TemplateEdit.h"
#include "output/SaveFile.h"

void Tform1::ListView1ColumnClick(int column) {
  if (column < 0 || column > 1) return;
  SortColumn = column;
  Model->SortRows(Crawl->Results(), SortColumn);
}

QString Tform1::SelectedUrl() const {
  const QItemSelectionModel* selection = ListView1->selectionModel();
  if (!selection) return {};
  const QModelIndexList rows = selection->selectedRows();
  if (rows.isEmpty()) return {};
  const auto row = static_cast<std::size_t>(rows.first().row());
  const TResultRows& results = Crawl->Results();
  if (row >= results.size()) return {};
  return DisplayText(results[row].Url);
}

void Tform1::ShowResultsMenu(const QPoint& position) {
  PopupMenu1->popup(ListView1->viewport()->mapToGlobal(position));
}

void Tform1::copyurl1Click() {
  if (ListView1->selectionModel()->selectedRows().isEmpty()) return;
  QGuiApplication::clipboard()->setText(SelectedUrl());
}

void Tform1::OpenURL1Click() {
  const QString url = SelectedUrl();
  if (url.isEmpty()) return;
  QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));  // failures are not reported
}

void Tform1::BitBtn7MouseUp() { PopupMenu2->popup(QCursor::pos()); }

QString Tform1::LastFileName(const QFileDialog* dialog) const {
  if (dialog == SaveDialog1) return LastFileName1;
  if (dialog == SaveDialog2) return LastFileName2;
  if (dialog == SaveDialog3) return LastFileName3;
  return {};
}

bool Tform1::RunSaveDialog(QFileDialog* dialog, QString& path) {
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

void Tform1::WriteSiteMap(const QString& path, const std::string& bytes, bool savedBefore) {
  const TSaveResult result = SaveFileBytes(QFile::encodeName(path).toStdString(), bytes);
  if (result.Ok) return;
  // The rows are not in any file: closing must still ask.
  Crawl->ResultsSaved = savedBefore;
  ShowMessage("Warning!", "The site map could not be saved.\n" + DisplayText(result.Error));
}

void Tform1::SaveHtmlSitemap(TLinkText linkText) {
  QString path;
  if (!RunSaveDialog(SaveDialog2, path)) return;
  const bool savedBefore = Crawl->ResultsSaved;
  Crawl->ResultsSaved = true;
  const std::string date = UserBytes(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
  WriteSiteMap(path,
               BuildHtmlSitemap(Crawl->Results(), Crawl->IndexedList().Count(), TemplateText(Memo4), date, linkText),
               savedBefore);
}

void Tform1::SaveXmlSitemap() {
  QString path;
  if (!RunSaveDialog(SaveDialog3, path)) return;
  const bool savedBefore = Crawl->ResultsSaved;
  Crawl->ResultsSaved = true;
  WriteSiteMap(path, BuildXmlSitemap(Crawl->Results(), TemplateText(Memo10), TemplateText(Memo11)), savedBefore);
}

void Tform1::SaveTextSitemap() {
  QString path;
  if (!RunSaveDialog(SaveDialog1, path)) return;
  const bool savedBefore = Crawl->ResultsSaved;
  Crawl->ResultsSaved = true;
  WriteSiteMap(path, BuildTextSitemap(Crawl->Results()), savedBefore);
}
