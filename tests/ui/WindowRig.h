// A started main window over simulated drives, with settings in memory and the messages it would show
// collected; tests of the window's pages and panels build on it.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/MainWindow.h"

namespace df::test {

struct WindowRig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::vector<QString> messages;
  std::unique_ptr<ui::MainWindow> w;

  explicit WindowRig(const std::string& drives = DISKFACTS_DEMO_DRIVES) {
    std::string error;
    platform = platform::MakeSimulatedPlatform(drives, &error);
    EXPECT_TRUE(platform) << error;
    ui::WindowOptions o;
    o.simulated = true;
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    w = std::make_unique<ui::MainWindow>(platform, settings, o);
    w->show();
    w->Start();
    QCoreApplication::processEvents();
  }
};

}  // namespace df::test
