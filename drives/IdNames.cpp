#include "drives/IdNames.h"

#include <fmt/format.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>

#include "drives/TextHelpers.h"
#ifdef _WIN32
#include "platform/windows/ProgramFolder.h"
#endif

namespace df {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "xxxx  name": four hexadecimal digits, two spaces, the name.
bool IdLine(std::string_view line, std::string_view* id, std::string_view* name) {
  if (line.size() < 7) return false;
  for (int i = 0; i < 4; ++i)
    if (!IsHex(line[static_cast<std::size_t>(i)])) return false;
  if (line[4] != ' ' || line[5] != ' ') return false;
  *id = line.substr(0, 4);
  *name = line.substr(6);
  while (!name->empty() && (name->back() == '\r' || name->back() == ' ')) name->remove_suffix(1);
  return !name->empty();
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Calls vendor(id, name) for top-level vendor lines and device(vendorId, id, name) for the device
// lines directly below one; any other top-level line ends the current vendor.
template <typename V, typename D>
void Walk(std::string_view text, V vendor, D device) {
  std::string_view current;
  bool inVendor = false;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == '#') continue;
    std::string_view id, name;
    if (line[0] == '\t') {
      if (inVendor && line.size() > 1 && line[1] != '\t' && IdLine(line.substr(1), &id, &name))
        device(current, id, name);
      continue;
    }
    inVendor = IdLine(line, &id, &name);
    if (inVendor) {
      current = id;
      vendor(id, name);
    }
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

IdNameTables IdNameTables::Parse(std::string_view pciIds, std::string_view usbIds) {
  IdNameTables t;
  Walk(
      pciIds, [&](std::string_view id, std::string_view name) { t.pciVendors_.emplace(UpperAscii(id), name); },
      [&](std::string_view v, std::string_view d, std::string_view name) {
        t.pciDevices_.emplace(LowerAscii(v) + "_" + LowerAscii(d), name);
      });
  Walk(
      usbIds,
      [&](std::string_view id, std::string_view name) {
        auto v = static_cast<std::uint16_t>(std::stoul(std::string(id), nullptr, 16));
        t.usbVendors_.emplace(static_cast<std::int16_t>(v), name);
      },
      [](std::string_view, std::string_view, std::string_view) {});
  return t;
}

IdNameTables IdNameTables::Load(const std::string& pciIdsPath, const std::string& usbIdsPath) {
  return Parse(ReadFile(pciIdsPath), ReadFile(usbIdsPath));
}

std::string IdNameTables::PCIVendorName(std::string_view key) const {
  auto it = pciVendors_.find(std::string(key));
  return it == pciVendors_.end() ? std::string() : it->second;
}

std::string IdNameTables::PCIDeviceName(std::string_view vendor, std::string_view device) const {
  auto it = pciDevices_.find(LowerAscii(vendor) + "_" + LowerAscii(device));
  return it == pciDevices_.end() ? std::string() : it->second;
}

std::string IdNameTables::USBVendorName(std::int16_t vendorId) const {
  auto it = usbVendors_.find(vendorId);
  return it == usbVendors_.end() ? std::string() : it->second;
}

namespace {

std::string SystemIdsPath(const char* name) {
#ifdef _WIN32
  // Windows has no copy of its own: the lists ship beside the program.
  if (const std::string dir = platform::win::ProgramFolder(); !dir.empty()) {
    std::string p = dir + "\\" + name;
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return p;
  }
#endif
  for (const char* dir : {"/usr/share/misc/", "/usr/share/hwdata/"}) {
    std::string p = std::string(dir) + name;
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return p;
  }
  return std::string();
}

// One of the system's lists, read on first use and kept; names are found by searching its text
// for the line, so a look-up never builds the whole table.
class IdsText {
 public:
  explicit IdsText(const char* fileName) : fileName_(fileName) {}

  // The name on the top-level line of `lowerId` (four lower-case hexadecimal digits).
  std::string Vendor(std::string_view lowerId) {
    const auto pos = VendorLine(lowerId);
    if (pos == std::string_view::npos) return {};
    std::string_view id, name;
    return IdLine(LineAt(pos), &id, &name) ? std::string(name) : std::string();
  }

  // The name on a device line directly below the vendor's line (both ids lower case).
  std::string Device(std::string_view lowerVendor, std::string_view lowerDevice) {
    auto pos = VendorLine(lowerVendor);
    if (pos == std::string_view::npos) return {};
    const std::string_view t = Text();
    pos = t.find('\n', pos);
    while (pos != std::string_view::npos && pos + 1 < t.size()) {
      const std::string_view line = LineAt(pos + 1);
      pos = t.find('\n', pos + 1);
      if (line.empty() || line[0] == '#') continue;
      if (line[0] != '\t') break;  // the next top-level line ends the vendor
      std::string_view id, name;
      if (line.size() > 1 && line[1] != '\t' && IdLine(line.substr(1), &id, &name) && LowerAscii(id) == lowerDevice)
        return std::string(name);
    }
    return {};
  }

 private:
  // The file mapped read-only (not copied), kept for the life of the process; empty when unreadable.
  std::string_view Text() {
    std::call_once(once_, [this] {
      const std::string path = SystemIdsPath(fileName_);
      const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) text_ = std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(st.st_size));
      }
      ::close(fd);
    });
    return text_;
  }

  std::string_view LineAt(std::size_t pos) {
    const std::string_view t = Text();
    const auto end = t.find('\n', pos);
    return t.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
  }

  // Offset of the line that starts with the id and two blanks, npos when none. The lists keep their
  // top-level lines in order of the id (their header: "Please keep sorted"), so the line is found by
  // bisection, which reads a few pages of the file instead of all of it.
  std::size_t VendorLine(std::string_view lowerId) {
    if (lowerId.size() != 4) return std::string_view::npos;
    const std::string_view t = Text();
    const std::string head = std::string(lowerId) + "  ";
    if (t.substr(0, head.size()) == head) return 0;
    const std::string needle = "\n" + head;
    std::size_t lo = 0, hi = t.size();
    constexpr std::size_t kWindow = 2048;
    while (hi - lo > kWindow) {
      const std::size_t mid = lo + (hi - lo) / 2;
      // The first top-level line that starts at or after mid, before hi.
      std::size_t p = t.find('\n', mid - 1);
      std::size_t found = std::string_view::npos;
      int order = 1;  // the line found is after the id (also: none found, or a line of another kind)
      while (p != std::string_view::npos && p + 1 < hi) {
        const std::size_t line = p + 1;
        const char c = t[line];
        if (c != '\t' && c != '#' && c != '\n' && c != '\r') {
          std::string_view id, name;
          if (IdLine(LineAt(line), &id, &name)) {
            const std::string lower = LowerAscii(id);
            order = lower < lowerId ? -1 : (lower == lowerId ? 0 : 1);
          }
          found = line;
          break;
        }
        p = t.find('\n', line);
      }
      if (found != std::string_view::npos && order == 0) return found;
      if (found != std::string_view::npos && order < 0) {
        lo = t.find('\n', found);  // past that line
        if (lo == std::string_view::npos) break;
      } else {
        hi = mid;
      }
    }
    const std::size_t from = lo;
    const std::size_t len = std::min(t.size() - from, hi - from + needle.size());
    const void* hit = ::memmem(t.data() + from, len, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - t.data()) + 1 : std::string_view::npos;
  }

  const char* fileName_;
  std::once_flag once_;
  std::string_view text_;
};

IdsText& PciText() {
  static IdsText t("pci.ids");
  return t;
}
IdsText& UsbText() {
  static IdsText t("usb.ids");
  return t;
}

bool AllHex(std::string_view s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) { return IsHex(c); });
}

}  // namespace

const IdNameTables& SystemIdNames() {
  static const IdNameTables tables = IdNameTables::Load(SystemIdsPath("pci.ids"), SystemIdsPath("usb.ids"));
  return tables;
}

// The keys compare as the tables do: vendor keys exactly in upper case, device keys in any case.
std::string PCIVendorName(std::string_view key) {
  if (!AllHex(key) || UpperAscii(key) != key) return {};
  return PciText().Vendor(LowerAscii(key));
}
std::string PCIDeviceName(std::string_view vendor, std::string_view device) {
  if (!AllHex(vendor) || !AllHex(device)) return {};
  return PciText().Device(LowerAscii(vendor), LowerAscii(device));
}
std::string USBVendorName(std::int16_t vendorId) {
  return UsbText().Vendor(fmt::format("{:04x}", static_cast<std::uint16_t>(vendorId)));
}
int VendorCount() { return SystemIdNames().VendorCount(); }
int DeviceCount() { return SystemIdNames().DeviceCount(); }

}  // namespace df
