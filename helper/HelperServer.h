// The privileged helper's side of the line protocol: one JSON request in, one JSON answer out. It
// lists the machine's whole disks (its catalogue), opens only those, and performs on them only the
// named operations of platform/helper/HelperOps.h, each argument checked. Everything else is refused
// with a reason, and the helper goes on.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "platform/Sectors.h"

namespace df::helper {

class HelperServer {
 public:
  // `backend(loop)` makes the machine's platform, with loop devices listed as disks when `loop`.
  explicit HelperServer(std::function<std::shared_ptr<platform::Platform>(bool loop)> backend);

  // The first line the helper writes: who it is, its version and protocol, its user id.
  std::string Hello(bool simulated) const;
  // One request line (without its line break) to one answer line (without its line break).
  std::string Handle(const std::string& line);
  // The answer to a line that was too long to be read.
  std::string TooLong() const;

  std::uint64_t Refused() const { return refused_; }
  // Where refusals are told (one line each, the first ones and then every thousandth); stderr by default.
  std::function<void(const std::string&)> log;

 private:
  using Json = nlohmann::json;
  Json Dispatch(const Json& request);
  Json Refuse(int err, const std::string& why);
  Json List(const Json& rq);
  Json Open(const Json& rq);
  Json OpenSectors(const Json& rq);
  Json Read(const Json& rq);
  Json ReadSector(const Json& rq);
  Json KernelIdentify(const Json& rq);
  Json Facts(const Json& rq);
  Json Close(const Json& rq);
  Json Perform(const Json& rq);
  platform::Platform& Backend();
  std::vector<platform::DiskEntry> Disks();
  int NewHandle();

  std::function<std::shared_ptr<platform::Platform>(bool)> makeBackend_;
  std::shared_ptr<platform::Platform> plain_, loop_;
  bool useLoop_ = false;
  std::map<int, std::unique_ptr<platform::IDevice>> devices_;
  std::map<int, std::unique_ptr<platform::ISectorReader>> readers_;
  int nextHandle_ = 1;
  std::uint64_t refused_ = 0;
};

}  // namespace df::helper
