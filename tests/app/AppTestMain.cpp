// Test entry for the window tests: the offscreen platform, the program's own application
// object (so its exception hook is the one under test), and no browser ever opened.
#include <QDesktopServices>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/SitemapApplication.h"
#include "text/CharTables.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  CharTables();
  TSitemapApplication app(argc, argv);
  for (const char* scheme : {"http", "https"})
    QDesktopServices::setUrlHandler(scheme, &TUrlRecorder::Instance(), "Open");
  const int status = RUN_ALL_TESTS();
  for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  return status;
}
