#pragma once
// TWindowSettings: what the main window keeps between runs, in one file
// ($XDG_CONFIG_HOME/varnholt-sitemap/varnholt-sitemap.conf): its place and size, every field
// of the "Site Map " and "Settings" tabs, the results list's header and the folder of the last
// save. The fields are one table by object name; the design values are their defaults.
// A password field is never written, whatever the table says. A value that cannot be used
// (another type, a number out of range, a folder that is gone or may not be listed) leaves
// its field at the default or clamped to its range.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <span>
#include <vector>

class QSettings;
class QWidget;
class TSaveDialogFolder;

// How a field's value is kept.
enum class TFieldKind {
  Text,            // QLineEdit: its text
  Check,           // QCheckBox: checked or not
  Number,          // QSpinBox: its value, clamped to its range
  Choice,          // QComboBox that only lists: the index of its entry
  EditableChoice,  // QComboBox that takes typed text: that text
};

struct TKeptField {
  const char* ObjectName;
  TFieldKind Kind;
};

class TWindowSettings {
 public:
  // The fields kept, by object name. A field added to a tab is one line here.
  static std::span<const TKeptField> KeptFields();
  // The file, from XDG_CONFIG_HOME as it is now.
  static QString FilePath();

  // window: the main window, whose children the table names. Takes the fields' values of
  // now as their defaults, so it is made once the window is built and before Load.
  TWindowSettings(QWidget& window, TSaveDialogFolder& saveFolders);

  // The list's header state (QHeaderView::saveState) and its restore; by default the header
  // of the window's first QTableView. Another layout of the list gives its own pair, which
  // takes the kept state at once.
  void SetHeaderHooks(std::function<QByteArray()> state, std::function<bool(const QByteArray&)> restore);

  // Reads the file, when there is one, into the window; a missing or unreadable file
  // changes nothing.
  void Load();
  // Whether Load gave the window a kept place and size (else the caller places it).
  bool PlaceRestored() const { return GeometryRestored; }
  // Writes the window's settings; a file that cannot be written is not worth a message.
  void Save() const;
  // Every field back to its default, the last save folder and the list's header forgotten,
  // and the file emptied.
  void ResetToDefaults();

 private:
  struct TField {
    QWidget* Widget;
    TFieldKind Kind;
    QVariant Default;
  };
  static QVariant ValueOf(const TField& field);
  static void Apply(const TField& field, const QVariant& value);
  static QVariant Checked(const TField& field, const QVariant& stored);
  static bool IsPassword(const QWidget* widget);

  void RestoreHeader(const QSettings& file);

  QWidget& Window;
  TSaveDialogFolder& SaveFolders;
  std::vector<TField> Fields;
  std::function<QByteArray()> HeaderState;
  std::function<bool(const QByteArray&)> RestoreHeaderState;
  QByteArray DefaultHeader;
  bool GeometryRestored = false;
};
