/*
 * Reads the IDENTIFY data that libata keeps in sysfs for a block device, without sending the drive
 * any command. ReadLibataIdentifyForFd takes the major:minor from an open descriptor.
 * FindLibataIdFile follows sysfs from that number to the ataN port and the SCSI channel and
 * target, then picks one of the port's id files. ParseLibataIdText turns that file's hexadecimal
 * words into 512 little-endian bytes. Each step returns false or nothing when anything fails, so a
 * caller never gets partial data.
 */
#include "platform/linux/LibataIdentity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

namespace df::platform {

namespace fs = std::filesystem;

bool ParseLibataIdText(std::string_view text, std::array<std::uint8_t, 512>* out) {
  if (out == nullptr) return false;
  // The words are gathered in a local array, so *out is left untouched when parsing fails.
  std::array<std::uint8_t, 512> bytes{};
  std::size_t words = 0;
  bool any = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    unsigned v = 0;
    std::size_t digits = 0;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else return false;
      // A fifth digit cannot fit in a 16-bit word. For example, "1FFFF" is rejected when its fifth
      // digit is read.
      if (++digits > 4) return false;
      v = (v << 4) | static_cast<unsigned>(d);
      ++i;
    }
    // A 257th token is refused here, before it could be stored past byte 511.
    if (words >= 256) return false;
    // For example, word n = "0A3F" stores 0x3F at bytes[2n] and 0x0A at bytes[2n+1].
    bytes[2 * words] = static_cast<std::uint8_t>(v);
    bytes[2 * words + 1] = static_cast<std::uint8_t>(v >> 8);
    any = any || v != 0;
    ++words;
  }
  if (words != 256 || !any) return false;
  *out = bytes;
  return true;
}

std::optional<std::string> FindLibataIdFile(const std::string& sysRoot, unsigned major, unsigned minor) {
  std::error_code ec;
  const fs::path link = fs::path(sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  // Resolving the dev/block link gives the device's real path, whose components name the ata port
  // and the SCSI target.
  const fs::path dev = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  // Walk the device path: the ataN port and the SCSI target (hostH/targetH:C:T).
  static const std::regex kPort("ata[0-9]+");
  static const std::regex kTarget("target[0-9]+:([0-9]+):([0-9]+)");
  fs::path port;
  long channel = -1, target = -1;
  fs::path walked;
  // The last ataN component sets the port path, and the last targetH:C:T component sets channel
  // and target. Both stay -1 when no target component appears.
  for (const auto& part : dev) {
    walked /= part;
    const std::string name = part.string();
    std::smatch m;
    if (std::regex_match(name, kPort)) port = walked;
    else if (std::regex_match(name, m, kTarget)) {
      channel = std::stol(m[1].str());
      target = std::stol(m[2].str());
    }
  }
  if (port.empty()) return std::nullopt;
  // ataN/linkN[.P]/devN.M[.P]/ata_device/devN.../id
  static const std::regex kDev("dev[0-9]+\\.([0-9]+)(?:\\.([0-9]+))?");
  std::vector<std::pair<std::string, fs::path>> found;
  // Only linkN subdirectories are searched. Errors while iterating leave `found` empty, and the
  // function then returns nothing.
  for (const auto& l : fs::directory_iterator(port, ec)) {
    if (l.path().filename().string().rfind("link", 0) != 0) continue;
    std::error_code ec2;
    for (const auto& d : fs::directory_iterator(l.path(), ec2)) {
      const std::string name = d.path().filename().string();
      if (!std::regex_match(name, kDev)) continue;
      const fs::path id = d.path() / "ata_device" / name / "id";
      std::error_code ec3;
      if (fs::is_regular_file(id, ec3)) found.emplace_back(name, id);
    }
  }
  if (found.empty()) return std::nullopt;
  // A single candidate is taken without checking it against the target.
  if (found.size() == 1) return found.front().second.string();
  for (const auto& [name, id] : found) {
    std::smatch m;
    if (!std::regex_match(name, m, kDev)) continue;
    // For example, target2:0:1 gives channel 0 and target 1. Then dev3.1 matches through a ==
    // target, and dev3.0.0 matches through a == channel.
    const long a = std::stol(m[1].str());
    if (m[2].matched) {  // behind a port multiplier: devN.P.0, P = SCSI channel
      if (a == channel) return id.string();
    } else if (a == target) {
      return id.string();
    }
  }
  // When several id files exist and none matches, no file is chosen.
  return std::nullopt;
}

bool ReadLibataIdentifyForFd(int fd, const std::string& sysRoot, std::array<std::uint8_t, 512>* out) {
  struct stat st {};
  // Only a block device has a major:minor to look up, so character devices and regular files are
  // refused.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const auto file = FindLibataIdFile(sysRoot, major(st.st_rdev), minor(st.st_rdev));
  if (!file) return false;
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec)) return false;
  std::ifstream in(*file);
  if (!in) return false;
  // 256 words of "xxxx " make 1280 bytes; anything much longer is no id file.
  std::string text(4096, '\0');
  // At most 4096 bytes are read. gcount trims the buffer to what actually arrived.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseLibataIdText(text, out);
}

}  // namespace df::platform
