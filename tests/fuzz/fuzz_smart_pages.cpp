// S.M.A.R.T. READ DATA and READ THRESHOLDS pages (512 bytes each, from the drive) through the page
// readers, the raw-value and temperature decoders and the capability texts.
#include <cstdint>

#include "FuzzInput.h"
#include "smart/SmartCapabilities.h"
#include "smart/SmartPage.h"
#include "smart/SmartRaw.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // A page may come back short: the first byte says how much of the data page the drive delivered.
  const std::size_t dataLen = in.Byte() & 1 ? smartpage::kPageSize : in.Byte() * 2u;
  const auto dataPage = in.TakeUpTo(dataLen);
  const auto thresholdPage = in.TakeUpTo(smartpage::kPageSize);
  // This one byte feeds every vendor-dependent call. Its bit 0 also serves as the SSD flag and as
  // DataHexText's second argument, and its bit 1 is ValueDelta's third argument.
  const int manufacturer = in.Byte();

  // Every result is added into this volatile so the calls stay observable and are kept. The
  // variable is never read for a verdict.
  volatile std::size_t sink = smartpage::Revision(dataPage) + smartpage::Revision(thresholdPage);
  const auto attrs = smartpage::ParseAttributes(dataPage);
  const auto ths = smartpage::ParseThresholds(thresholdPage);
  const auto caps = smartpage::ParseCapabilities(dataPage);
  // Each attribute goes through every raw-value and temperature decoder with the same threshold
  // index.
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const auto& e = attrs[i];
    sink = sink + ths[i].Threshold;
    sink = sink + smartraw::Raw48(e) + smartraw::RawLow(e) + smartraw::RawHigh(e);
    sink = sink + static_cast<std::size_t>(smartraw::RawAsNumber(e, manufacturer) != 0);
    sink = sink + smartraw::DataHexText(e, manufacturer & 1).size();
    smartraw::RawContext ctx;
    ctx.manufacturer = manufacturer;
    ctx.isSSD = manufacturer & 1;
    // The context is filled from input bytes (threshold as health, first raw byte as current
    // temperature) so DataRawText sees varied values rather than defaults.
    ctx.healthPercent = static_cast<float>(ths[i].Threshold);
    ctx.temperatureCurrent = e.Raw[0];
    sink = sink + smartraw::DataRawText(e, ctx).size();
    // Each attribute is paired with the next one, and the last wraps to the first. With three
    // attributes, i = 2 pairs with attrs[0]. The size is non-zero inside the loop, so the modulo
    // is defined.
    sink = sink + static_cast<std::size_t>(smartraw::ValueDelta(e, attrs[(i + 1) % attrs.size()], manufacturer & 2) > 0);
    smartraw::TemperatureBytes t{};
    smartraw::ReadTemperatureBytes(t, e);
    // Both scale factors are tried on the same temperature bytes.
    for (float factor : {1.0f, 1.8f}) {
      sink = sink + smartraw::TemperatureText(t, factor).size() + smartraw::TemperatureOnlyText(t, factor).size();
      sink = sink + static_cast<std::size_t>(smartraw::TemperatureOnly3(t, factor) > 0) +
             static_cast<std::size_t>(smartraw::TemperatureDelta(t, factor) > 0);
    }
    sink = sink + smartraw::TemperatureOK(t);
    // RunTimeText is called with each unit 0 to 3 on the same raw number.
    for (int unit = 0; unit < 4; ++unit) sink = sink + smartraw::RunTimeText(smartraw::RawAsNumber(e, manufacturer), unit).size();
  }
  // The capability block is copied into Bytes for the helpers that take it. The status helpers
  // below get only its byte 1.
  const Bytes c(caps);
  for (const auto& s : {smartcaps::OfflineCollectionStatusText(c), smartcaps::SelftestExecutionStatusText(c),
                        smartcaps::TotalTimeText(c), smartcaps::ShortSTTimeText(c), smartcaps::ExtendedSTTimeText(c),
                        smartcaps::ConveyanceTimeText(c), smartcaps::SelectiveSelfTestText(c),
                        smartcaps::ErrorLoggingText(c), smartcaps::SelfTestStatusText(caps[1]),
                        smartcaps::SelfTestStatusLine(caps[1])})
    sink = sink + s.size();
  // Every self-test code is queried, including abort, for availability and its time text.
  for (int code : {smartcaps::kShortSelfTest, smartcaps::kExtendedSelfTest, smartcaps::kConveyanceSelfTest,
                   smartcaps::kSelectiveSelfTest, smartcaps::kAbortSelfTest})
    sink = sink + smartcaps::TestsAvailable(c, code) + smartcaps::TestsTimeText(c, code).size();
  sink = sink + smartcaps::AutoOfflineStatus(c) + smartcaps::SaveData(c) + smartcaps::AutoSaveTimer(c) +
         static_cast<std::size_t>(smartcaps::SelfTestPercent(caps[1]));
  (void)sink;
  // Always answers 0, so no input is rejected from the corpus.
  return 0;
}
