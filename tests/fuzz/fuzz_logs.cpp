// Device logs from fuzzed pages: a demo drive whose directories and logs are the input, listed and
// every log view built, as the log pages and `diskfacts-cli log` show them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "app/clsDiskFacts.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimulatedPlatform.h"
#include "smart/LogPages.h"

using namespace df;

namespace {

// The healthy demo drive, loaded once: its IDENTIFY says S.M.A.R.T. and the general purpose log are there.
const sim::DriveFixture& Base() {
  static const sim::DriveFixture fx = [] {
    std::string error;
    auto f = sim::LoadFixture(std::string(DISKFACTS_SOURCE_DIR) + "/demo/drives/hdd-sata", &error);
    if (!f) std::abort();
    return *f;
  }();
  return fx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  sim::DriveFixture fx = Base();
  fx.logs.clear();
  // A flag byte: with bit 0 the next page is the directory, otherwise the drive lists the logs it
  // holds. Then up to two pages for each log the program decodes.
  if (in.Byte() & 1) fx.logs[0] = in.Take(512);
  for (int address : {0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x09, 0x0A, 0x10, 0x11, 0xE0, 0xE1}) {
    if (!in.Left()) break;
    const int pages = 1 + (in.Byte() & 1);
    fx.logs[address] = in.Take(512 * static_cast<std::size_t>(pages));
  }
  auto targets = sim::MakeTargets({fx}, std::make_shared<sim::SimClock>());
  auto platform = sim::MakePlatformFromTargets(targets);
  clsDiskFacts drive(platform);
  drive.AddDisk(0, fx.folder, kDriveTypePhysical);
  drive.GetDiskFacts();
  volatile std::size_t sink = 0;
  const auto list = logpage::BuildLogList(drive);
  sink = sink + list.rows.size();
  for (int address : {0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x09, 0x0A, 0x10, 0x11, 0xE0})
    for (int page : {1, 2}) sink = sink + logpage::BuildLogView(drive, address, page).rows.size();
  (void)sink;
  return 0;
}
