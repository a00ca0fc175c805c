// NVMe pages from a controller (identify pages, health, error and self-test logs) through every decoder
// and text: each decoder reads the input from its start, so a seed of any page reaches its own decoder.
#include <cstdint>

#include "drives/NvmeDecode.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes in(data, size);
  volatile std::size_t sink = 0;
  const auto c = nvme::DecodeIdentifyController(in);
  sink = sink + c.model.size() + c.serial.size() + c.firmware.size() + c.VersionText().size() + c.OuiText().size();
  sink = sink + nvme::DataUnitsText(c.totalCapacity).size();
  const auto ns = nvme::DecodeIdentifyNamespace(in);
  sink = sink + ns.SizeBytes() + ns.FormatsText().size() + ns.Eui64Text().size();
  const auto h = nvme::DecodeHealthLog(in);
  const auto v = nvme::Judge(h);
  sink = sink + v.reasons.size() + v.text.size() + static_cast<std::size_t>(nvme::RemainingLife(h));
  for (const auto& u : {h.dataUnitsRead, h.dataUnitsWritten, h.hostReads, h.powerOnHours, h.mediaErrors})
    sink = sink + nvme::DataUnitsText(u).size() + nvme::Grouped(u).size() + static_cast<std::size_t>(u.ToDouble() > 1);
  sink = sink + nvme::CriticalWarningText(h.criticalWarning).size();
  for (auto k : h.sensorK) sink = sink + static_cast<std::size_t>(nvme::KelvinToCelsius(k).value_or(0));
  for (const auto& e : nvme::DecodeErrorLog(in)) sink = sink + e.errorCount + e.status;
  const auto s = nvme::DecodeSelfTestLog(in);
  sink = sink + nvme::SelfTestStatusText(s).size();
  for (const auto& r : s.results)
    sink = sink + std::char_traits<char>::length(nvme::SelfTestResultText(r.result)) +
           std::char_traits<char>::length(nvme::SelfTestCodeText(r.code));
  (void)sink;
  return 0;
}
