/*
 * Checks the version gate in Application::Main: a version below 6 shows one message box and stops,
 * while Windows 2000 and Linux pass. The message box hook is captured in a lambda, so nothing is
 * shown, and MemorySettings keeps settings in memory.
 */
#include <gtest/gtest.h>

#include "app/Application.h"
#include "system/clsOperatingSystem.h"

namespace df {
namespace {

struct Shown {
  std::string text, title;
};

WindowsVersionRecord NtRecord(std::uint32_t major, std::uint32_t minor) {
  WindowsVersionRecord r;
  // Platform 2 with major and minor set decides the version code, and the build number only fills
  // the record.
  r.platformId = 2;
  r.majorVersion = major;
  r.minorVersion = minor;
  r.buildNumber = 1381;
  r.productType = 1;
  return r;
}

TEST(StartupVersion, SystemOlderThanWindows2000ShowsTheMessageAndBuildsNothing) {
  MemorySettings settings;
  std::vector<Shown> shown;
  StartupOptions so;
  so.acquire = false;
  so.messageBox = [&](const std::string& text, const std::string& title) { shown.push_back({text, title}); };
  Application app(nullptr, settings, so);

  const auto os = clsOperatingSystem::FromWindows(NtRecord(4, 0), {});
  ASSERT_LT(os.Version(), 6);
  // Main is given the numeric version. Below 6 it returns false before building the catalogue or
  // the self-test log.
  EXPECT_FALSE(app.Main(os.Version()));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "DiskFacts runs on Win 2000 or higher!");
  EXPECT_EQ(shown[0].title, "Orlo DiskFacts");
  EXPECT_EQ(app.Catalogue().Count(), 0);
  EXPECT_EQ(app.LogSelfTest, nullptr);
}

TEST(StartupVersion, Windows2000AndLinuxProceed) {
  for (const auto& os : {clsOperatingSystem::FromWindows(NtRecord(5, 0), {}),
                         clsOperatingSystem::FromLinuxFacts(LinuxOsFacts{})}) {
    MemorySettings settings;
    int messages = 0;
    StartupOptions so;
    so.acquire = false;
    so.messageBox = [&](const std::string&, const std::string&) { ++messages; };
    Application app(nullptr, settings, so);
    EXPECT_GE(os.Version(), 6);
    EXPECT_TRUE(app.Main(os.Version()));
    EXPECT_EQ(messages, 0);
    // A non-null LogSelfTest shows that startup went past the gate.
    EXPECT_NE(app.LogSelfTest, nullptr);
  }
}

}  // namespace
}  // namespace df
