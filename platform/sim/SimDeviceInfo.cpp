/*
 * Answers storage descriptor, USB and controller queries for simulated drives by matching the
 * instance id against fixture folder names and reading that fixture's drive.json sections. Numbers
 * and texts are read leniently: a bad value is logged and replaced by a default, so the query
 * still succeeds. Storage answers for any known drive, Usb only when a "usb" section exists, and
 * Controller with empty strings where facts are absent.
 */
#include "platform/sim/SimDeviceInfo.h"

#include <fmt/format.h>

#include <cctype>
#include <limits>
#include <optional>

#include "drives/DebugLog.h"
#include "platform/sim/SimTarget.h"

namespace df::sim {

namespace {

using json = nlohmann::json;

// A number given as a JSON number or as a decimal or "0x" hexadecimal text, at most `max`; `def` when
// absent or unusable (the fixture loader has already refused such folders; fixtures built in code
// get the same care).
std::uint64_t Number(const json& o, const char* key, std::uint64_t def, const std::string& folder,
                     std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
  if (!o.is_object() || !o.contains(key)) return def;
  const json& v = o.at(key);
  std::optional<std::uint64_t> n;
  if (v.is_number_unsigned()) {
    n = v.get<std::uint64_t>();
  } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    n = static_cast<std::uint64_t>(v.get<std::int64_t>());
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Text not starting with a digit is refused before stoull, which would accept leading spaces
    // or a minus sign. Base 0 takes "0x" as hexadecimal and a leading 0 as octal, so "010" reads
    // as 8.
    if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
      try {
        std::size_t used = 0;
        const auto x = std::stoull(s, &used, 0);
        // Trailing characters, as in "12kB", leave n empty; out-of-range text throws, and the
        // exception is swallowed, also leaving n empty.
        if (used == s.size()) n = x;
      } catch (...) {
      }
    }
  }
  // Values above max log the same message as unreadable ones and fall back to def; speed 5 with
  // max 3 gives 2.
  if (n && *n <= max) return *n;
  DebugLog(fmt::format("{}/drive.json: \"{}\" is not a number in range", folder, key));
  return def;
}

// Absent keys are silent; present non-text values are logged and read as empty.
std::string Text(const json& o, const char* key, const std::string& folder) {
  if (!o.is_object() || !o.contains(key)) return {};
  if (o.at(key).is_string()) return o.at(key).get<std::string>();
  DebugLog(fmt::format("{}/drive.json: \"{}\" is not a text", folder, key));
  return {};
}

// Returns a reference into the fixture's meta or to a function-local null value, so callers test
// is_null for absence. Keys read from the null value all come back as defaults.
const json& Section(const DriveFixture& fx, const char* key) {
  static const json kNone;
  return fx.meta.is_object() && fx.meta.contains(key) && fx.meta.at(key).is_object() ? fx.meta.at(key) : kNone;
}

}  // namespace

SimDeviceInfo::SimDeviceInfo(std::vector<DriveFixture> fixtures) : fixtures_(std::move(fixtures)) {}

// Linear search on folder name. The pointer points into fixtures_, which only the constructor
// fills.
const DriveFixture* SimDeviceInfo::Find(const std::string& instanceId) const {
  for (const auto& f : fixtures_)
    if (f.folder == instanceId) return &f;
  return nullptr;
}

std::optional<platform::StorageDescriptor> SimDeviceInfo::Storage(const std::string& instanceId) {
  const DriveFixture* fx = Find(instanceId);
  if (!fx) return std::nullopt;
  platform::StorageDescriptor d;
  d.vendor = fx->vendor;
  d.product = fx->product;
  d.revision = fx->revision;
  d.serial = fx->serial;
  d.busType = fx->bus;
  const auto max = Number(Section(*fx, "controller"), "max_transfer_length", 0, fx->folder);
  // Clamped rather than truncated, so 2^33 becomes 4294967295.
  d.maxTransferLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(max, std::numeric_limits<std::uint32_t>::max()));
  return d;
}

std::optional<platform::UsbFacts> SimDeviceInfo::Usb(const std::string& instanceId) {
  const DriveFixture* fx = Find(instanceId);
  if (!fx) return std::nullopt;
  const json& u = Section(*fx, "usb");
  if (u.is_null()) return std::nullopt;
  const std::string& f = fx->folder;
  platform::UsbFacts o;
  o.idVendor = static_cast<std::uint16_t>(Number(u, "vendor_id", 0, f, 0xFFFF));
  o.idProduct = static_cast<std::uint16_t>(Number(u, "product_id", 0, f, 0xFFFF));
  // Defaults are USB 2.0 (0x0200), speed 2 (high) and port 1 on a 4-port hub.
  o.bcdUSB = static_cast<std::uint16_t>(Number(u, "bcd_usb", 0x0200, f, 0xFFFF));
  o.speed = static_cast<std::uint8_t>(Number(u, "speed", 2, f, 3));
  o.manufacturer = Text(u, "manufacturer", f);
  o.product = Text(u, "product", f);
  o.serial = Text(u, "serial", f);
  o.port = static_cast<int>(Number(u, "port", 1, f, 255));
  o.hubPorts = static_cast<int>(Number(u, "hub_ports", 4, f, 255));
  // The id ends with the serial, or with the fixture name when there is none: vendor 0x152D,
  // product 0x0578 and serial "ABC" give USB\VID_152D&PID_0578\ABC.
  o.deviceId = fmt::format("USB\\VID_{:04X}&PID_{:04X}\\{}", o.idVendor, o.idProduct,
                           o.serial.empty() ? fx->name : o.serial);
  // Without "root_hub" the name follows the USB version: bcd_usb 0x0300 or higher gives
  // USB\ROOT_HUB30\sim, lower values ROOT_HUB20.
  o.rootHubId = u.contains("root_hub") ? Text(u, "root_hub", f)
                                       : fmt::format("USB\\ROOT_HUB{}0\\sim", o.bcdUSB >= 0x0300 ? 3 : 2);
  return o;
}

std::optional<platform::ControllerFacts> SimDeviceInfo::Controller(const std::string& instanceId) {
  const DriveFixture* fx = Find(instanceId);
  if (!fx) return std::nullopt;
  // Unlike Usb, there is no section check: a drive without "controller" still yields facts, all
  // empty.
  const json& c = Section(*fx, "controller");
  const std::string& f = fx->folder;
  platform::ControllerFacts o;
  o.controllerId = Text(c, "pci_id", f);
  o.driver = Text(c, "driver", f);
  o.driverVersion = Text(c, "driver_version", f);
  o.channelId = Text(c, "channel_id", f);
  o.channelLocation = Text(c, "channel", f);
  o.diskLocation = Text(c, "scsi_address", f);
  return o;
}

std::shared_ptr<platform::IDeviceInfo> MakeSimulatedDeviceInfo(const std::vector<std::shared_ptr<SimTarget>>& targets) {
  std::vector<DriveFixture> fixtures;
  // Null targets are skipped, and each fixture is copied into the vector, so later changes to a
  // drive's fixture are not seen here.
  for (const auto& t : targets)
    if (t) fixtures.push_back(t->Drive().Fixture());
  return std::make_shared<SimDeviceInfo>(std::move(fixtures));
}

}  // namespace df::sim
