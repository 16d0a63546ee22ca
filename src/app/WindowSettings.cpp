/*
 * Keeps the main window's fields, place, list header and last save folder in an INI file between
 * runs. The constructor looks up the widgets the table names and records their values as defaults;
 * Load then passes each stored value through Checked before Apply puts it into its widget, and
 * Save goes the other way through ValueOf. Fields, filled once in the constructor, drives all of
 * these, so a widget missing at that moment is left out for good. The header is reached through
 * two function hooks, which SetHeaderHooks may replace.
 */
#include "app/WindowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/SaveDialogFolder.h"
#include "app/UserFolders.h"

namespace {

// The proxy password ("Edit15") and the login's ("EditLoginPassword") are left out: no
// password is ever kept; nor are the login's extra headers, which may hold a token.
constexpr std::array<TKeptField, 27> Table{{
    // "Site Map " tab
    {"ComboBox4", TFieldKind::EditableChoice},  // "Starting URL:"
    {"ComboBox2", TFieldKind::Choice},          // "Searching depth:"
    {"Edit10", TFieldKind::Text},
    {"CheckBox4", TFieldKind::Check},
    {"Edit11", TFieldKind::Text},
    {"CheckBox5", TFieldKind::Check},
    {"EditInclude", TFieldKind::Text},  // "URL patterns"
    {"EditExclude", TFieldKind::Text},
    {"EditStripQuery", TFieldKind::Text},
    {"CheckBoxRespectNofollow", TFieldKind::Check},
    // "Settings" tab
    {"SpinEdit1", TFieldKind::Number},
    {"SpinEdit2", TFieldKind::Number},
    {"ComboBox1", TFieldKind::EditableChoice},  // "Identify as:"
    {"CheckBox6", TFieldKind::Check},
    {"Edit12", TFieldKind::Text},
    {"Edit13", TFieldKind::Text},
    {"Edit14", TFieldKind::Text},
    {"SpinEdit3", TFieldKind::Number},
    {"CheckBoxObeyRobots", TFieldKind::Check},
    {"CheckBoxListIndexable", TFieldKind::Check},
    {"SpinEditDelay", TFieldKind::Number},
    {"EditSitemapUrl", TFieldKind::Text},
    {"CheckBoxFoldCase", TFieldKind::Check},
    {"CheckBoxHreflang", TFieldKind::Check},
    {"CheckBoxImages", TFieldKind::Check},
    {"EditLoginUser", TFieldKind::Text},  // "Login"
    {"EditCookieFile", TFieldKind::Text},
}};

// These keys and the object names in the table are the file's format: after a rename, values kept
// under the old name are no longer found.
const QString GeometryKey = QStringLiteral("window/geometry");
const QString HeaderKey = QStringLiteral("list/header");
const QString SaveFolderKey = QStringLiteral("save/folder");
constexpr int MostTextChars = 32767;  // what a QLineEdit holds

QString FieldKey(const QWidget* widget) { return "fields/" + widget->objectName(); }

// A text of the file, or nothing when the value is of another kind (a hand-written list).
std::optional<QString> StoredText(const QVariant& stored) {
  // In an INI file an unquoted value with commas, such as a, b, is read as a string list, so it
  // ends here and the field gets its default.
  if (stored.typeId() != QMetaType::QString) return std::nullopt;
  return stored.toString().left(MostTextChars);
}

}  // namespace

std::span<const TKeptField> TWindowSettings::KeptFields() { return Table; }

QString TWindowSettings::FilePath() { return UserConfigFolder() + "varnholt-sitemap.conf"; }

// Keeps references to window and saveFolders, so both must outlive this object.
TWindowSettings::TWindowSettings(QWidget& window, TSaveDialogFolder& saveFolders)
    : Window(window), SaveFolders(saveFolders) {
  for (const TKeptField& kept : Table) {
    // The search goes by name alone. The casts in ValueOf and Apply are unchecked, so the kind in
    // the table must match the widget's real class.
    QWidget* widget = Window.findChild<QWidget*>(QString::fromLatin1(kept.ObjectName));
    // A name without a widget is skipped silently, and a password field never enters Fields.
    if (!widget || IsPassword(widget)) continue;
    TField field{widget, kept.Kind, {}};
    // ValueOf needs the widget and kind, so the field is built first with an empty default and
    // then filled in.
    field.Default = ValueOf(field);
    Fields.push_back(field);
  }
  if (auto* list = Window.findChild<QTableView*>()) {
    QHeaderView* header = list->horizontalHeader();
    // Both lambdas hold a plain pointer to the header, which must live as long as they may be
    // called.
    HeaderState = [header] { return header->saveState(); };
    RestoreHeaderState = [header](const QByteArray& state) { return header->restoreState(state); };
  }
}

bool TWindowSettings::IsPassword(const QWidget* widget) {
  const auto* edit = qobject_cast<const QLineEdit*>(widget);
  // An editable combo box is judged by its inner line edit; a list-only one has none, so edit
  // stays null and the answer is false.
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) edit = combo->lineEdit();
  return edit && edit->echoMode() != QLineEdit::Normal;
}

QVariant TWindowSettings::ValueOf(const TField& field) {
  switch (field.Kind) {
    case TFieldKind::Text: return static_cast<const QLineEdit*>(field.Widget)->text();
    case TFieldKind::Check: return static_cast<const QCheckBox*>(field.Widget)->isChecked();
    case TFieldKind::Number: return static_cast<const QSpinBox*>(field.Widget)->value();
    case TFieldKind::Choice: return static_cast<const QComboBox*>(field.Widget)->currentIndex();
    case TFieldKind::EditableChoice: return static_cast<const QComboBox*>(field.Widget)->currentText();
  }
  return {};
}

// The stored value as the field can take it, or its default.
QVariant TWindowSettings::Checked(const TField& field, const QVariant& stored) {
  // A key missing from the file gives an invalid QVariant, so Load sets that field to its default.
  if (!stored.isValid()) return field.Default;
  switch (field.Kind) {
    case TFieldKind::Text:
    case TFieldKind::EditableChoice: {
      const std::optional<QString> text = StoredText(stored);
      return text ? QVariant(*text) : field.Default;
    }
    case TFieldKind::Check: {
      // Only what a settings file writes for a flag; "banana" is not true.
      const QString text = stored.toString().trimmed().toLower();
      if (text == "true" || text == "1") return true;
      if (text == "false" || text == "0") return false;
      return field.Default;
    }
    case TFieldKind::Number: {
      bool ok = false;
      const qlonglong number = stored.toString().trimmed().toLongLong(&ok);
      if (!ok) return field.Default;
      const auto* spin = static_cast<const QSpinBox*>(field.Widget);
      // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast to int: with a
      // range of 1 to 30, 5000000000 becomes 30.
      return static_cast<int>(std::clamp<qlonglong>(number, spin->minimum(), spin->maximum()));
    }
    case TFieldKind::Choice: {
      bool ok = false;
      const int index = stored.toString().trimmed().toInt(&ok);
      const auto* combo = static_cast<const QComboBox*>(field.Widget);
      // An index past the end falls back to the default instead of being clamped. As the position
      // is what is kept, reordering a combo box's entries changes what an old file selects.
      return ok && index >= 0 && index < combo->count() ? QVariant(index) : field.Default;
    }
  }
  return field.Default;
}

void TWindowSettings::Apply(const TField& field, const QVariant& value) {
  switch (field.Kind) {
    case TFieldKind::Text: static_cast<QLineEdit*>(field.Widget)->setText(value.toString()); break;
    case TFieldKind::Check: static_cast<QCheckBox*>(field.Widget)->setChecked(value.toBool()); break;
    case TFieldKind::Number: static_cast<QSpinBox*>(field.Widget)->setValue(value.toInt()); break;
    case TFieldKind::Choice: static_cast<QComboBox*>(field.Widget)->setCurrentIndex(value.toInt()); break;
    case TFieldKind::EditableChoice: {
      auto* combo = static_cast<QComboBox*>(field.Widget);
      const int entry = combo->findText(value.toString());
      // Choosing the entry moves the current index along with the text; setEditText alone would
      // leave the index on the former entry.
      if (entry >= 0) combo->setCurrentIndex(entry);
      else combo->setEditText(value.toString());
      break;
    }
  }
}

void TWindowSettings::SetHeaderHooks(std::function<QByteArray()> state,
                                     std::function<bool(const QByteArray&)> restore) {
  HeaderState = std::move(state);
  RestoreHeaderState = std::move(restore);
  // Taken before the kept state is restored, as ResetToDefaults goes back to this one.
  if (HeaderState) DefaultHeader = HeaderState();
  if (QFile::exists(FilePath())) RestoreHeader(QSettings(FilePath(), QSettings::IniFormat));
}

// Qt checks a header's blob and refuses what it cannot use.
void TWindowSettings::RestoreHeader(const QSettings& file) {
  if (const QVariant header = file.value(HeaderKey); header.typeId() == QMetaType::QByteArray && RestoreHeaderState)
    RestoreHeaderState(header.toByteArray());
}

void TWindowSettings::Load() {
  if (HeaderState) DefaultHeader = HeaderState();
  if (!QFile::exists(FilePath())) return;
  const QSettings file(FilePath(), QSettings::IniFormat);
  // A file that cannot be read or parsed ends the load before any field is touched.
  if (file.status() != QSettings::NoError) return;
  for (const TField& field : Fields) Apply(field, Checked(field, file.value(FieldKey(field.Widget))));
  if (const QVariant folder = file.value(SaveFolderKey); folder.typeId() == QMetaType::QString)
    SaveFolders.RestoreLastSaveFolder(folder.toString());
  RestoreHeader(file);
  // Qt refuses a blob it cannot use, and moves a place off every screen onto the screen.
  if (const QVariant geometry = file.value(GeometryKey); geometry.typeId() == QMetaType::QByteArray)
    GeometryRestored = Window.restoreGeometry(geometry.toByteArray());
}

void TWindowSettings::Save() const {
  const QString path = FilePath();
  QDir().mkpath(UserConfigFolder());
  QSettings file(path, QSettings::IniFormat);
  // The keys of the whole table go first, so a value kept earlier for a field that is now a
  // password field or absent does not stay in the file.
  for (const TKeptField& kept : Table) file.remove("fields/" + QString::fromLatin1(kept.ObjectName));
  for (const TField& field : Fields) {
    // Checked again: a field may have become a password field since the window was built.
    if (!IsPassword(field.Widget)) file.setValue(FieldKey(field.Widget), ValueOf(field));
  }
  file.setValue(GeometryKey, Window.saveGeometry());
  if (HeaderState) file.setValue(HeaderKey, HeaderState());
  // LastSaveFolder is empty when there is none to keep; the old key is then removed so that the
  // next Load does not bring it back.
  if (const QString folder = SaveFolders.LastSaveFolder(); !folder.isEmpty()) file.setValue(SaveFolderKey, folder);
  else file.remove(SaveFolderKey);
  file.sync();
  // The window's settings are the user's own.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TWindowSettings::ResetToDefaults() {
  for (const TField& field : Fields) Apply(field, field.Default);
  SaveFolders.RestoreLastSaveFolder({});
  // DefaultHeader is empty until Load or SetHeaderHooks has run with a hook in place, and then
  // there is nothing to restore.
  if (!DefaultHeader.isEmpty() && RestoreHeaderState) RestoreHeaderState(DefaultHeader);
  QSettings file(FilePath(), QSettings::IniFormat);
  // Clearing drops the geometry too, though the window itself stays where it is.
  file.clear();
  file.sync();
}
