// The settings a run keeps for --resume: the rendering options change the set of pages, so
// they are kept by their option names and come back as they were.
#include <gtest/gtest.h>

#include "store/RunSettings.h"

namespace {

TEST(RunSettings, TheRenderingOptionsAreKeptAndComeBack) {
  TCrawlSettings started;
  started.Render.Mode = TRenderMode::Auto;
  started.Render.AllowHosts = {"cdn.example", "api.example"};
  const TRunSettings stored = RunSettingsOf(started, 100);
  EXPECT_EQ(stored.at("--render-js"), "auto");
  EXPECT_EQ(stored.at("--render-allow-host"), "cdn.example\napi.example");

  TCrawlSettings resumed;
  std::size_t maxPages = 0;
  ApplyRunSettings(stored, resumed, maxPages);
  EXPECT_EQ(resumed.Render.Mode, TRenderMode::Auto);
  EXPECT_EQ(resumed.Render.AllowHosts, started.Render.AllowHosts);

  // Other values are other settings: --resume names them.
  TCrawlSettings other = started;
  other.Render.Mode = TRenderMode::Always;
  other.Render.AllowHosts = {"cdn.example"};
  const TRunSettings differs = RunSettingsOf(other, 100);
  EXPECT_NE(differs.at("--render-js"), stored.at("--render-js"));
  EXPECT_NE(differs.at("--render-allow-host"), stored.at("--render-allow-host"));

  // A value that cannot be read leaves the setting as it was.
  TRunSettings unreadable = stored;
  unreadable["--render-js"] = "sometimes";
  TCrawlSettings kept;
  kept.Render.Mode = TRenderMode::Always;
  ApplyRunSettings(unreadable, kept, maxPages);
  EXPECT_EQ(kept.Render.Mode, TRenderMode::Always);
}

}  // namespace
