// Test entry for the window tests: the offscreen platform, the program's own application
// object (so its exception hook is the one under test), no browser ever opened, and Qt's
// own settings (the file dialogs' remembered folder), the window's kept settings and the
// crawl state in folders of the run, not the user's. Every test starts without kept
// settings, so a window an earlier test closed changes nothing.
#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/SitemapApplication.h"
#include "text/CharTables.h"

namespace {

class TFreshSettings : public testing::EmptyTestEventListener {
 public:
  explicit TFreshSettings(QString folder) : Folder(std::move(folder)) {}
  void OnTestStart(const testing::TestInfo&) override { QDir(Folder).removeRecursively(); }

 private:
  QString Folder;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  // The crawls of the tests keep their state in a folder of their own, never in the home.
  QTemporaryDir stateHome;
  qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
  testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettings(configHome.path() + "/varnholt-sitemap"));
  CharTables();
  TSitemapApplication app(argc, argv);
  const QTemporaryDir settings;
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, settings.path());
  for (const char* scheme : {"http", "https"})
    QDesktopServices::setUrlHandler(scheme, &TUrlRecorder::Instance(), "Open");
  const int status = RUN_ALL_TESTS();
  for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  return status;
}
