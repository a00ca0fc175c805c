/*
 * Gathers storage, USB and controller facts about a disk from sysfs, starting from its path, which
 * is resolved with all links followed. Storage reads the identity files, the serial, the bus type
 * derived from the nearest SCSI host's driver, and the maximum transfer size. Usb takes the
 * nearest ancestor that has idVendor and idProduct and reads its IDs, version, speed and port,
 * then the hub above it and the usbN root hub. Controller walks the same ancestors for the SCSI
 * address, the ataN port and the first PCI function that is not a system-class device, plus that
 * function's driver and module version. Unreadable or malformed files yield empty strings or zero
 * rather than errors.
 */
#include "platform/linux/SysfsDeviceInfo.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "drives/ControllerText.h"
#include "platform/linux/SysfsEnumerator.h"

namespace df::platform {

namespace fs = std::filesystem;

namespace {

// Returns empty when the file cannot be opened. Binary mode keeps raw page bytes such as vpd_pg80
// intact.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// First line, NUL characters dropped, surrounding white space removed.
std::string ReadText(const fs::path& p) {
  std::string s = ReadAll(p);
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  auto nl = s.find('\n');
  if (nl != std::string::npos) s.resize(nl);
  auto b = s.find_first_not_of(" \t\r");
  // A line that holds only blanks gives an empty string.
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Returns 0 for an empty or unparsable file. Base 16 also accepts a leading 0x, so "0x8086" reads
// as 0x8086.
unsigned long HexValue(const fs::path& p) {
  const std::string s = ReadText(p);
  if (s.empty()) return 0;
  try {
    return std::stoul(s, nullptr, 16);
  } catch (...) {
    return 0;
  }
}

std::string LinkName(const fs::path& p) {
  std::error_code ec;
  auto target = fs::read_symlink(p, ec);
  return ec ? std::string() : target.filename().string();
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "0000:00:1f.2": a PCI function address.
bool IsPciAddress(const std::string& name) {
  auto dot = name.rfind('.');
  auto c2 = name.rfind(':');
  // c1 is the colon before c2, and c2 == 0 avoids searching from before the start. For
  // "0000:00:1f.2" c1=4, c2=7 and dot=10, giving hex pieces "0000", "00", "1f" and "2".
  auto c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : name.rfind(':', c2 - 1);
  if (dot == std::string::npos || c1 == std::string::npos || dot < c2) return false;
  auto hex = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
  };
  return hex(std::string_view(name).substr(0, c1)) && hex(std::string_view(name).substr(c1 + 1, c2 - c1 - 1)) &&
         hex(std::string_view(name).substr(c2 + 1, dot - c2 - 1)) && hex(std::string_view(name).substr(dot + 1));
}

// "2:0:0:0": host, channel, target, lun of a SCSI device.
bool SplitScsiAddress(const std::string& name, int out[4]) {
  std::stringstream ss(name);
  std::string part;
  int n = 0;
  while (std::getline(ss, part, ':')) {
    // A fifth part, a non-digit part or one longer than nine digits fails before stoi, so stoi
    // cannot throw. "2:0:0:0" gives {2,0,0,0}.
    if (n >= 4 || !AllDigits(part) || part.size() > 9) return false;
    out[n++] = std::stoi(part);
  }
  return n == 4;
}

bool IsUsbDevice(const fs::path& dir) { return Exists(dir / "idVendor") && Exists(dir / "idProduct"); }

// The disk's own directory, every symbolic link resolved; empty when it does not exist.
fs::path Resolve(const std::string& instanceId) {
  if (instanceId.empty()) return {};
  std::error_code ec;
  // canonical fails for a missing path, which yields an empty path.
  auto p = fs::canonical(instanceId, ec);
  return ec ? fs::path() : p;
}

// Ancestors of the disk, nearest first, up to (not including) the file system root.
std::vector<fs::path> Ancestors(const fs::path& disk) {
  std::vector<fs::path> out;
  // For /sys/a/b/sda this yields /sys/a/b, /sys/a and /sys. The root itself is left out.
  for (fs::path cur = disk.parent_path(); !cur.empty() && cur != cur.root_path(); cur = cur.parent_path())
    out.push_back(cur);
  return out;
}

}  // namespace

int UsbSpeedCode(const std::string& speedFile) {
  double mbit = 0;
  try {
    mbit = std::stod(speedFile);
  } catch (...) {
    return 0;
  }
  // The speed file is in Mbit/s: 5000 and up gives 3, 480 gives 2, 12 gives 1, and 1.5 or
  // unparsable text gives 0.
  if (mbit >= 5000) return 3;
  if (mbit >= 480) return 2;
  if (mbit >= 12) return 1;
  return 0;
}

unsigned UsbVersionBcd(const std::string& versionFile) {
  std::string s = versionFile;
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  auto dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || !AllDigits(s.substr(0, dot))) return 0;
  std::string minor = s.substr(dot + 1);
  if (!AllDigits(minor) || minor.empty()) return 0;
  // The minor part is padded or cut to two digits, one per nibble. "1.1" becomes 0x0110 and "2.00"
  // becomes 0x0200. The major part is masked to 8 bits.
  minor = (minor + "00").substr(0, 2);
  unsigned major = static_cast<unsigned>(std::stoul(s.substr(0, dot)));
  return ((major & 0xFF) << 8) | (static_cast<unsigned>(minor[0] - '0') << 4) | static_cast<unsigned>(minor[1] - '0');
}

std::string SysfsDiskSerial(const std::string& diskDir) {
  const fs::path disk(diskDir);
  const fs::path dev = disk / "device";
  std::string serial = ReadText(disk / "serial");
  // Sources are tried in order: disk/serial, then device/serial, then the VPD page 80 bytes.
  if (serial.empty()) serial = ReadText(dev / "serial");
  if (serial.empty()) {
    const std::string pg80 = ReadAll(dev / "vpd_pg80");  // unit serial number page: length at 3, text from 4
    if (pg80.size() > 4) {
      // The page's length byte is clamped to the bytes actually read, so a short file cannot
      // overrun.
      const std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(pg80[3]), pg80.size() - 4);
      serial = pg80.substr(4, len);
      serial.erase(std::remove(serial.begin(), serial.end(), '\0'), serial.end());
      auto b = serial.find_first_not_of(' ');
      serial = b == std::string::npos ? std::string() : serial.substr(b, serial.find_last_not_of(' ') - b + 1);
    }
  }
  return serial;
}

std::string SysfsDeviceInfo::KernelRelease() const {
  if (!paths_.kernelRelease.empty()) return paths_.kernelRelease;
  return ReadText("/proc/sys/kernel/osrelease");
}

std::optional<StorageDescriptor> SysfsDeviceInfo::Storage(const std::string& instanceId) {
  const fs::path disk = Resolve(instanceId);
  if (disk.empty()) return std::nullopt;
  StorageDescriptor d;
  const fs::path dev = disk / "device";
  // SCSI disks (ATA through libata, USB, SAS) name vendor, model and revision; NVMe controllers
  // name model and firmware; virtio block devices name none of them.
  if (Exists(dev / "model")) {
    if (Exists(dev / "rev") || Exists(dev / "scsi_level")) d.vendor = ReadText(dev / "vendor");
    d.product = ReadText(dev / "model");
    // SCSI-style devices give rev. Others fall back to firmware_rev, and the revision is empty if
    // neither exists.
    d.revision = Exists(dev / "rev") ? ReadText(dev / "rev") : ReadText(dev / "firmware_rev");
  }
  d.serial = SysfsDiskSerial(disk.string());

  std::string hostDriver;
  for (const auto& a : Ancestors(disk)) {
    const auto name = a.filename().string();
    // The nearest hostN ancestor's scsi_host/proc_name names the host driver. If there is no such
    // ancestor, the driver stays empty.
    if (name.size() > 4 && name.compare(0, 4, "host") == 0 && AllDigits(name.substr(4))) {
      hostDriver = ReadText(a / "scsi_host" / name / "proc_name");
      break;
    }
  }
  d.busType = BusTypeFromSysfsPath(disk.string(), hostDriver, AtaLinkOf(disk.string()));

  const std::string kb = ReadText(disk / "queue" / "max_hw_sectors_kb");
  // Only all-digit values under 19 characters reach stoull, so it cannot throw. The byte count is
  // clamped to the 32-bit maximum, so "512" gives 524288.
  if (AllDigits(kb) && kb.size() < 19) {
    const unsigned long long bytes = std::stoull(kb) * 1024ull;
    d.maxTransferLength = static_cast<std::uint32_t>(std::min<unsigned long long>(bytes, std::numeric_limits<std::uint32_t>::max()));
  }
  return d;
}

std::optional<UsbFacts> SysfsDeviceInfo::Usb(const std::string& instanceId) {
  const fs::path disk = Resolve(instanceId);
  if (disk.empty()) return std::nullopt;
  const auto up = Ancestors(disk);
  // A disk with no such ancestor is not USB and gets no facts.
  auto it = std::find_if(up.begin(), up.end(), IsUsbDevice);
  if (it == up.end()) return std::nullopt;
  const fs::path usb = *it;
  UsbFacts u;
  u.idVendor = static_cast<std::uint16_t>(HexValue(usb / "idVendor"));
  u.idProduct = static_cast<std::uint16_t>(HexValue(usb / "idProduct"));
  u.bcdUSB = static_cast<std::uint16_t>(UsbVersionBcd(ReadText(usb / "version")));
  u.speed = static_cast<std::uint8_t>(UsbSpeedCode(ReadText(usb / "speed")));
  u.manufacturer = ReadText(usb / "manufacturer");
  u.product = ReadText(usb / "product");
  u.serial = ReadText(usb / "serial");
  // "2-1.4": bus 2, port 1, then port 4 on the hub behind it; the last number is the port.
  const std::string name = usb.filename().string();
  const auto sep = name.find_last_of("-.");
  // The port is taken only when the text after the last '-' or '.' is one to five digits.
  // Otherwise it keeps its default.
  if (sep != std::string::npos && AllDigits(name.substr(sep + 1)) && name.size() - sep < 6)
    u.port = std::stoi(name.substr(sep + 1));
  // With no serial, the USB directory name stands in for it.
  u.deviceId = fmt::format("USB\\VID_{:04X}&PID_{:04X}\\{}", u.idVendor, u.idProduct, u.serial.empty() ? name : u.serial);
  // The next USB device further up is the hub the disk hangs on, and its maxchild file gives the
  // port count.
  auto hub = std::find_if(it + 1, up.end(), IsUsbDevice);
  if (hub != up.end()) {
    const std::string ports = ReadText(*hub / "maxchild");
    if (AllDigits(ports) && ports.size() < 6) u.hubPorts = std::stoi(ports);
  }
  for (auto r = it + 1; r != up.end(); ++r) {
    const auto rn = r->filename().string();
    if (rn.size() > 3 && rn.compare(0, 3, "usb") == 0 && AllDigits(rn.substr(3)) && IsUsbDevice(*r)) {
      const unsigned bcd = UsbVersionBcd(ReadText(*r / "version"));
      // The root hub's major version goes into the ID, with 0 treated as 1. A version of "2.00"
      // gives ROOT_HUB20.
      u.rootHubId = fmt::format("USB\\ROOT_HUB{}0\\{}", bcd >> 8 ? bcd >> 8 : 1, rn);
      break;
    }
  }
  return u;
}

std::optional<ControllerFacts> SysfsDeviceInfo::Controller(const std::string& instanceId) {
  const fs::path disk = Resolve(instanceId);
  if (disk.empty()) return std::nullopt;
  ControllerFacts c;
  for (const auto& a : Ancestors(disk)) {
    const auto name = a.filename().string();
    int addr[4];
    // Each fact is set only while it is still empty, so every one comes from the nearest ancestor
    // that matches.
    if (c.diskLocation.empty() && SplitScsiAddress(name, addr))
      c.diskLocation = fmt::format("Bus Number {}, Target Id {}, LUN {}", addr[1], addr[2], addr[3]);
    if (c.channelId.empty() && name.size() > 3 && name.compare(0, 3, "ata") == 0 && AllDigits(name.substr(3))) {
      // The full ataN directory path is kept as the channel ID.
      c.channelId = a.string();
      c.channelLocation = "ATA Port " + name.substr(3);
    }
    if (c.controllerId.empty() && IsPciAddress(name) && Exists(a / "class")) {
      const auto cls = static_cast<std::uint32_t>(HexValue(a / "class"));
      // continue moves on to the next ancestor, so a PCI function higher up may still become the
      // controller.
      if (controller::PciClassIsSystem(cls)) continue;  // bridges are never the controller
      c.controllerId = controller::PciDeviceId(
          static_cast<std::uint16_t>(HexValue(a / "vendor")), static_cast<std::uint16_t>(HexValue(a / "device")),
          static_cast<std::uint16_t>(HexValue(a / "subsystem_vendor")),
          static_cast<std::uint16_t>(HexValue(a / "subsystem_device")),
          static_cast<std::uint8_t>(HexValue(a / "revision")), name);
      c.driver = LinkName(a / "driver");
      // Built-in drivers have no module link; their module directory is named after the driver.
      std::string module = LinkName(a / "driver" / "module");
      if (module.empty()) {
        module = c.driver;
        std::replace(module.begin(), module.end(), '-', '_');
      }
      std::string version;
      if (!module.empty()) version = ReadText(fs::path(paths_.sysRoot) / "module" / module / "version");
      // The version comes from sysRoot/module/<module>/version, and when that file is missing or
      // empty the kernel release is used.
      c.driverVersion = version.empty() ? KernelRelease() : version;
    }
  }
  return c;
}

}  // namespace df::platform
