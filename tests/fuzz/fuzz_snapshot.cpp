// Drive snapshot files (.ozd) as a user may open them: any bytes through the decoder, and what it accepts
// into a snapshot drive's record, whose identity and attribute texts are then read.
#include <cstdint>
#include <string>

#include "app/clsDiskFacts.h"
#include "partitions/Snapshot.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  const auto c = snapshot::Decode(Bytes(data, size), &why);
  if (!c) return 0;
  clsDiskFacts d;
  snapshot::Apply(*c, 1000, d.MutableRecord());
  volatile std::size_t sink = 0;
  sink = sink + d.Drive_ProductID().size() + d.Drive_Serial().size() + d.Drive_Firmware().size();
  sink = sink + d.Drive_Size(true).size();
  for (int i = 1; i <= kSmartSlots; ++i) sink = sink + d.SMART_Name(i).size() + d.SMART_DataHex(i).size();
  (void)sink;
  return 0;
}
