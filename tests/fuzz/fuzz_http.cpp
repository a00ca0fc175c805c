// Texts that come from a web server or a redirect: URLs, header fields and the update check's answer.
#include <cstdint>
#include <string_view>

#include "online/OnlineTexts.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  volatile std::size_t sink = 0;
  if (const auto t = online::ParseHttpUrl(text)) sink = sink + 1;
  for (std::string_view name : {"Location", "Content-Length", "Content-Type"})
    if (const auto v = online::HeaderField(text, name)) sink = sink + v->size();
  const online::ProgramVersion running = online::ThisProgramVersion();
  sink = sink + static_cast<std::size_t>(online::EvaluateVersionAnswer(text, running));
  if (const auto m = online::VersionMessage(text, running)) sink = sink + 1;
  sink = sink + online::PercentEncode(text).size();
  (void)sink;
  return 0;
}
