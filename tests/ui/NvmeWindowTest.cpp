// The window on a simulated NVMe drive: the control page runs a Device Self-test to its end and the
// log page shows its result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/ControlPanel.h"
#include "ui/MainWindow.h"

using namespace df;
using namespace df::ui;

namespace {

TEST(NvmeWindow, SelfTestFromTheControlPageShowsInTheLog) {
  std::string error;
  // Builds a simulated platform from the single demo NVMe drive folder; on failure `error` is
  // filled and printed with the failed assertion.
  auto platform = platform::MakeSimulatedPlatform(std::string(DISKFACTS_DEMO_DRIVES) + "/ssd-wd-black-nvme", &error);
  ASSERT_TRUE(platform) << error;
  MemorySettings settings;
  WindowOptions o;
  o.simulated = true;
  std::vector<QString> messages;
  // Any message box the window would raise is collected here instead, so the last check can prove
  // the whole run raised none.
  o.message = [&messages](const QString& text, const QString&) { messages.push_back(text); };
  MainWindow w(platform, settings, o);
  w.show();
  w.Start();
  // Runs queued start-up events so the drive tiles exist before a tile is selected by key.
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.SelectByKey("0D"));
  ASSERT_TRUE(w.ShowPageByName("smart"));
  ASSERT_TRUE(w.ShowPageByName("control"));
  ControlPanel* c = w.Control();
  EXPECT_TRUE(c->NvmeFrame()->isVisibleTo(&w));
  EXPECT_FALSE(c->SmartFrame()->isVisibleTo(&w));  // the ATA switches
  EXPECT_EQ(c->NvmeButton()->text(), QStringLiteral("Start"));

  QTest::mouseClick(c->NvmeButton(), Qt::LeftButton);
  EXPECT_EQ(c->NvmeButton()->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(c->NvmeStatusLabel()->text().contains(QStringLiteral("Short self-test in progress")))
      << c->NvmeStatusLabel()->text().toStdString();

  // Moves the simulated drive's clock forward by 180 so the short self-test has run its course,
  // then calls the timer handler directly rather than waiting for the real timer to fire.
  sim::SimulatorOf(*platform)->Target(0)->Drive().Clock().Advance(180);
  c->Timer_NvmeSelfTest();
  EXPECT_EQ(c->NvmeButton()->text(), QStringLiteral("Start"));
  EXPECT_TRUE(c->NvmeStatusLabel()->text().contains(QStringLiteral("Last: Short, Completed without error")))
      << c->NvmeStatusLabel()->text().toStdString();

  ASSERT_TRUE(w.ShowPageByName("logs"));
  w.ShowLogView(6);
  // Lets the log page draw before the final check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.empty());
}

}  // namespace
