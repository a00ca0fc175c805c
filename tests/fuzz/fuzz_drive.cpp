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
  fx.identify = in.Take(512);
  fx.smartData = in.TakeUpTo(512);
  fx.smartThresholds = in.TakeUpTo(512);
  if (auto log = in.TakeUpTo(512); !log.empty()) fx.logs[6] = log;
  fx.dco = in.TakeUpTo(512);
  const std::uint8_t bridge = in.Byte();
  fx.bridgeType = bridge % 7;
  fx.powerMode = in.Byte();
  fx.smartStatus = bridge & 0x80 ? "threshold-exceeded" : "ok";
  fuzz::ExerciseDrives({fx});
  return 0;
}
