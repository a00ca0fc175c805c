// A whole simulated drive made of fuzzed answers: IDENTIFY, S.M.A.R.T. data and thresholds, the
// self-test log and the configuration overlay, acquired and shown like a real drive.
#include <cstdint>

#include "FuzzDrive.h"
#include "FuzzInput.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  sim::DriveFixture fx;
  fx.name = "fuzz0";
  fx.folder = "/nonexistent/fuzz0";
  // Pages are whole 512-byte sectors, as the fixture loader requires; the input may end early, and
  // the pages after that are absent.
  auto page = [&in] { return in.Left() ? in.Take(512) : std::vector<std::uint8_t>{}; };
  fx.identify = in.Take(512);
  fx.smartData = page();
  fx.smartThresholds = page();
  if (auto log = page(); !log.empty()) fx.logs[6] = log;
  fx.dco = page();
  const std::uint8_t bridge = in.Byte();
  fx.bridgeType = bridge % 7;
  fx.powerMode = in.Byte();
  fx.smartStatus = bridge & 0x80 ? "threshold-exceeded" : "ok";
  fuzz::ExerciseDrives({fx});
  return 0;
}
