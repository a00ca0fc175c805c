// How long the window's S.M.A.R.T. refresh holds the window's thread, over simulated drives that take
// DELAY_MS to answer each request (a drive's own answer time). A 0-ms timer runs beside the refreshes;
// the longest gap between two of its turns is the longest time the thread could not handle an event.
// For comparison, the same tick read on the calling thread (as `watch` reads) is timed as well.
// Usage: tick-hold-bench DRIVES_DIR [TICKS] [DELAY_MS]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/clsDiskFacts.h"
#include "monitoring/Refresh.h"
#include "platform/sim/SimTarget.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/MainWindow.h"
#include "ui/WindowMonitor.h"

using namespace df;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tick-hold-bench DRIVES_DIR [TICKS] [DELAY_MS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const int ticks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const int delayMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 5;
  std::string error;
  auto platform = platform::MakeSimulatedPlatform(argv[1], &error);
  if (!platform) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  MemorySettings settings;
  ui::WindowOptions options;
  options.simulated = true;
  options.message = [](const QString&, const QString&) {};
  ui::MainWindow w(platform, settings, options);
  w.show();
  w.Start();
  QCoreApplication::processEvents();
  auto* sim = sim::SimulatorOf(*platform);
  const int drives = w.App() ? w.App()->Catalogue().Count() : 0;
  if (!sim || !w.Monitor() || drives == 0) {
    std::fprintf(stderr, "no simulated drives in %s\n", argv[1]);
    return 1;
  }
  for (const auto& e : w.App()->Catalogue())
    if (auto t = sim->Target(e.drive->Drive_Number())) t->SetAnswerDelayMs(delayMs);

  // The refreshes of the window, with the event loop turning.
  std::int64_t longestGapNs = 0;
  QElapsedTimer sinceTurn;
  sinceTurn.start();
  QTimer spin;
  spin.setInterval(0);
  QObject::connect(&spin, &QTimer::timeout, [&] { longestGapNs = std::max<std::int64_t>(longestGapNs, sinceTurn.nsecsElapsed()); sinceTurn.restart(); });
  spin.start();
  QElapsedTimer wall;
  wall.start();
  for (int i = 0; i < ticks; ++i) {
    w.Monitor()->Timer_ReadSMART();
    while (w.Monitor()->ReadInFlight()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
  }
  const double perTick = static_cast<double>(wall.elapsed()) / ticks;
  spin.stop();

  // One tick read on this thread, as before.
  monitoring::RefreshLoop loop;
  std::vector<std::shared_ptr<clsDiskFacts>> list;
  for (const auto& e : w.App()->Catalogue()) list.push_back(e.drive);
  loop.SetDrives(list);
  QElapsedTimer inPlace;
  inPlace.start();
  loop.Tick({});
  const double inPlaceMs = static_cast<double>(inPlace.nsecsElapsed()) / 1e6;

  std::printf("refresh of %d drives answering in %d ms a request, %d ticks of %.0f ms each:\n", drives, delayMs,
              ticks, perTick);
  std::printf("  window's thread held by a tick at most %.2f ms; longest event-loop gap %.2f ms   target <= 16 ms\n",
              w.Monitor()->LongestTickBlockMs(), static_cast<double>(longestGapNs) / 1e6);
  std::printf("  the same tick read on the calling thread (as `watch` does): %.0f ms\n", inPlaceMs);
  w.Shutdown();
  return 0;
}
