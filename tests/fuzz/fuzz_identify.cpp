// IDENTIFY DEVICE words (512 bytes from the drive) through every text and figure decoder.
#include <array>
#include <cstdint>
#include <cstring>

#include "drives/IdentifyText.h"
#include "smart/SmartCapabilities.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint16_t, 256> words{};
  // Byte pairs are read little-endian. An odd trailing byte is ignored, and words past the input
  // stay zero.
  for (std::size_t i = 0; i < 256 && 2 * i + 1 < size; ++i)
    words[i] = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const identify::Words w(words);
  // Writing into the volatile sink keeps the compiler from discarding the decoders' results.
  volatile std::size_t sink = 0;
  const auto s = identify::Strings(w);
  sink = sink + s.serial.size() + s.firmware.size() + s.product.size();
  sink = sink + static_cast<std::size_t>(identify::InterfaceCode(w, 3));
  sink = sink + identify::Sectors28(w) + identify::Sectors48(w);
  sink = sink + static_cast<std::size_t>(identify::SizeInSectors(w) > 0);
  // Inputs longer than 600 bytes pass -1 and shorter ones pass 1 << 30, so the input length alone
  // reaches both branches. The power mode comes from the last byte, or 0 when the input is empty.
  for (const auto& t : {identify::Size48Text(w), identify::Size28Text(w), identify::SizeText(w, true, false, 0),
                        identify::SizeText(w, false, true, size > 600 ? -1 : 1 << 30), identify::AtaStandard(w),
                        identify::TransferMode(w), identify::TransferFeatures(w), identify::Feature2(w),
                        identify::SecurityFeatures(w), identify::Wwn(w), identify::Buffer(w), identify::NvCache(w),
                        identify::RotationRate(w), identify::FormFactor(w),
                        identify::PowerModeText(size ? data[size - 1] : 0),
                        smartcaps::PowerFeatureInfo(smartcaps::ApmState(words)),
                        smartcaps::PowerFeatureInfo(smartcaps::AamState(words))})
    sink = sink + t.size();
  sink = sink + identify::FeatureTrim(w) + identify::SmartSupported(w);
  (void)sink;
  return 0;
}
