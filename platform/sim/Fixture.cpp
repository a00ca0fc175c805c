/*
 * Loads simulated drives from folders. Each folder's drive.json is parsed with a nesting limit and
 * checked key by key by JsonChecker, which also fills the decoded fields of the DriveFixture. The
 * binary pages are read next: either the NVMe identify and log pages, or the ATA identify, SMART
 * and log-XX.bin pages. Every file read goes through ReadBounded, which checks the file's kind and
 * size before opening it and again on the open descriptor. LoadFixtures accepts one drive folder
 * or a folder of drive folders, loads them in name order and stops at the first failure, leaving
 * its message in *error.
 */
#include "platform/sim/Fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace df::sim {

namespace fs = std::filesystem;

namespace {

// The index in this table is the bridge type code, so "none" is 0; BridgeTypeFromName searches all
// 7 entries.
constexpr const char* kBridgeNames[] = {"none", "jmicron", "sat", "sunplus", "iodata", "logitec", "cypress"};

// Limits of what a drive folder may hold. A folder can come from anyone, so nothing is read
// before its kind and size are known.
constexpr std::size_t kMaxJsonBytes = 1 << 20;          // drive.json
constexpr int kMaxJsonDepth = 32;                       // nesting of drive.json
// 65536 pages of 512 bytes is 33,554,432 bytes (32 MiB).
constexpr std::size_t kMaxLogBytes = 65536u * 512u;     // one log file: at most 65536 pages
constexpr std::size_t kMaxText = 256;                   // a text value of drive.json
// 2^48 = 281,474,976,710,656 sectors; native_max may go up to one less, sectors up to this value.
constexpr std::uint64_t kMaxSectors = 1ull << 48;       // 48-bit addressing
constexpr std::size_t kQuoteLength = 40;                // text quoted back in a message

// Every message starts with the path, so the user can tell which file failed.
std::string Err(const fs::path& file, const std::string& what) { return file.string() + ": " + what; }

// A value of the folder shown in a message: at most kQuoteLength bytes, control characters as '?'.
std::string Quote(const std::string& s) {
  // Example: a 50-byte value prints its first 40 bytes, then `..." (50 bytes)`. Control bytes
  // become '?', so a message never carries line breaks or terminal codes from the folder.
  std::string q = s.substr(0, kQuoteLength);
  for (char& c : q)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return "\"" + q + (s.size() > kQuoteLength ? "...\" (" + std::to_string(s.size()) + " bytes)" : "\"");
}

// Why a path cannot be read as a regular file, from the stat() that failed or succeeded.
// Answers an empty text when it is a regular file of at most maxBytes bytes.
std::string Unusable(const fs::path& p, const struct stat& st, std::size_t maxBytes) {
  // Kind checks come first, so a folder or FIFO is named as such; the size is judged only for a
  // regular file.
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "is a socket, not a regular file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  // A negative st_size is ruled out before the unsigned comparison.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
    return "too large (" + std::to_string(st.st_size) + " bytes, at most " + std::to_string(maxBytes) + ")";
  (void)p;
  return {};
}

// ELOOP, ENOENT and ENAMETOOLONG get short words; any other error quotes strerror.
std::string StatError(int err) {
  if (err == ELOOP) return "symbolic link loop";
  if (err == ENOENT) return "missing";
  if (err == ENAMETOOLONG) return "path too long";
  return std::string("unreadable (") + std::strerror(err) + ")";
}

// Absent is kept apart from Refused so optional files may be missing, while a present but unusable
// file is an error.
enum class Read { Ok, Absent, Refused };

// Reads a regular file of at most maxBytes bytes. The kind and size are checked before anything is
// read (and again on the open descriptor), so a FIFO, a device node or a huge file is refused without
// blocking. *why is the reason when the answer is Refused.
Read ReadBounded(const fs::path& p, std::size_t maxBytes, std::vector<std::uint8_t>* out, std::string* why) {
  struct stat st {};
  // stat follows links, so a link is judged by its target.
  if (::stat(p.c_str(), &st) != 0) {
    const int e = errno;
    struct stat lst {};
    // stat failing with ENOENT while lstat finds the name means a dangling link, which is refused
    // rather than treated as absent.
    if (e == ENOENT && ::lstat(p.c_str(), &lst) == 0) {
      *why = "is a link to nothing";
      return Read::Refused;
    }
    if (e == ENOENT) return Read::Absent;
    *why = StatError(e);
    return Read::Refused;
  }
  if (auto u = Unusable(p, st, maxBytes); !u.empty()) {
    *why = u;
    return Read::Refused;
  }
  // O_NONBLOCK keeps open from waiting if the path became a FIFO after the stat, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = StatError(errno);
    return Read::Refused;
  }
  struct stat fst {};
  // fstat checks the object actually opened, since the path may have changed between stat and
  // open.
  if (::fstat(fd, &fst) != 0 || !(*why = Unusable(p, fst, maxBytes)).empty()) {
    if (why->empty()) *why = "unreadable";
    ::close(fd);
    return Read::Refused;
  }
  // The buffer size comes from the descriptor's stat, which Unusable capped at maxBytes, so a file
  // that grows meanwhile is never read past the limit.
  out->assign(static_cast<std::size_t>(fst.st_size), 0);
  std::size_t got = 0;
  while (got < out->size()) {
    const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    // A read interrupted by a signal is retried; end of file or an error stops with the bytes read
    // so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out->resize(got);  // a file that shrank meanwhile reads short and is judged by its size
  return Read::Ok;
}

// A whole number of drive.json within [lo, hi]: a JSON integer, or (with allowText) a decimal or
// 0x-hexadecimal text. Fractions, exponents, signs in texts and values out of range are refused.
std::optional<std::uint64_t> WholeNumber(const nlohmann::json& v, std::uint64_t lo, std::uint64_t hi, bool allowText) {
  // Examples with allowText: "0x1F" gives 31 and "42" gives 42, while "+5", "1e3", "0x" and "-1"
  // are refused. JSON floats such as 3.0 are refused too, since only integer kinds are accepted.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n < lo || n > hi) return std::nullopt;
    return n;
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // A negative JSON integer is refused before it is cast to unsigned.
    if (n < 0 || static_cast<std::uint64_t>(n) < lo || static_cast<std::uint64_t>(n) > hi) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (allowText && v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // 20 characters hold the largest 64-bit decimal, 18446744073709551615; any longer text is
    // refused outright.
    if (s.empty() || s.size() > 20) return std::nullopt;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::string digits = hex ? s.substr(2) : s;
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
        return std::nullopt;
    // strtoull reports overflow only through ERANGE, so errno is cleared first.
    errno = 0;
    const unsigned long long n = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || n < lo || n > hi) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

std::string Range(std::uint64_t lo, std::uint64_t hi) { return std::to_string(lo) + ".." + std::to_string(hi); }

// Case-insensitive: "SATA" and "sata" both give 11, the name's position in the table. The 18 names
// cover codes 0..17, and an unknown name gives -1.
int BusFromName(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* names[] = {"unknown", "scsi", "atapi", "ata",     "1394", "ssa",  "fibre", "usb", "raid",
                                "iscsi",   "sas",  "sata",  "sd",      "mmc",  "virtual", "filebackedvirtual",
                                "spaces",  "nvme"};
  for (int i = 0; i < 18; ++i)
    if (s == names[i]) return i;
  return -1;
}

// Checks the keys of drive.json and fills the decoded members; an empty text when all are sound,
// else one line naming the key.
class JsonChecker {
 public:
  JsonChecker(const fs::path& file, DriveFixture& fx) : file_(file), fx_(fx) {}

  // Keys are checked in a fixed order because some depend on others: kind decides IsNvme, the NVMe
  // default bus is set before bus and bridge are read, and fault is read before fault_after. The
  // first bad key ends the check with its message; keys not named here are not checked.
  std::string Run(const fs::path& folder) {
    const auto& m = fx_.meta;
    if (Has(m, "kind")) {
      if (!Text(m, "kind", "", &fx_.kind)) return error_;
      if (fx_.kind != "ata" && fx_.kind != "nvme") return Fail("kind", "kind must be \"ata\" or \"nvme\"");
    }
    if (fx_.IsNvme()) {
      if (Has(m, "nvme_refuse")) {
        const auto& r = m.at("nvme_refuse");
        if (!r.is_array() || r.size() > 8) return Fail("nvme_refuse", "must be a list of at most 8 texts");
        for (const auto& v : r) {
          if (!v.is_string()) return Fail("nvme_refuse", "must be a list of texts");
          const std::string s = v.get<std::string>();
          if (s != "log-01" && s != "log-02" && s != "log-06" && s != "selftest" && s != "identify-ns")
            return Fail("nvme_refuse", "unknown entry " + Quote(s) +
                                           " (log-01, log-02, log-06, selftest or identify-ns expected)");
          fx_.nvmeRefuse.push_back(s);
        }
      }
      if (Has(m, "nvme_nsid")) {
        auto n = WholeNumber(m.at("nvme_nsid"), 0, 0xFFFFFFFEull, false);
        if (!n) return Fail("nvme_nsid", "nvme_nsid must be a whole number " + Range(0, 0xFFFFFFFEull));
        fx_.nvmeNamespaceId = static_cast<std::uint32_t>(*n);
      }
      // NVMe drives default to bus 17 unless a bus key is given; a bridge other than "none" still
      // turns this into 7 below.
      if (!Has(m, "bus")) fx_.bus = 17;
    }
    if (Has(m, "bridge")) {
      if (!Text(m, "bridge", "", &fx_.bridge)) return error_;
      fx_.bridgeType = BridgeTypeFromName(fx_.bridge);
      if (fx_.bridgeType < 0) return Fail("bridge", "unknown bridge " + Quote(fx_.bridge));
    }
    if (Has(m, "bridge_device")) {
      auto d = WholeNumber(m.at("bridge_device"), 0, 255, false);
      // Only 160 (0xA0) and 176 (0xB0) pass; any other number in 0..255 gets the same message.
      if (!d || (*d != 0xA0 && *d != 0xB0)) return Fail("bridge_device", "bridge_device must be 160 or 176");
      fx_.bridgeDevice = static_cast<std::uint8_t>(*d);
    }
    if (Has(m, "bus")) {
      const auto& v = m.at("bus");
      int bus = -1;
      // A text is matched as a name and a number as a code, so the text "11" is looked up as a
      // name and fails.
      if (v.is_string()) bus = BusFromName(v.get<std::string>());
      else if (auto n = WholeNumber(v, 0, 17, false)) bus = static_cast<int>(*n);
      if (bus < 0) return Fail("bus", "bad bus value: a bus type code 0..17 or its name expected");
      fx_.bus = bus;
    } else if (fx_.bridgeType != 0) {
      fx_.bus = 7;
    }
    const std::pair<const char*, std::string*> texts[] = {
        {"vendor", &fx_.vendor}, {"product", &fx_.product}, {"revision", &fx_.revision}, {"serial", &fx_.serial}};
    for (const auto& [key, dst] : texts)
      if (Has(m, key) && !Text(m, key, "", dst)) return error_;
    if (Has(m, "smart_status")) {
      if (!Text(m, "smart_status", "", &fx_.smartStatus)) return error_;
      if (fx_.smartStatus != "ok" && fx_.smartStatus != "threshold-exceeded")
        return Fail("smart_status", "smart_status must be \"ok\" or \"threshold-exceeded\"");
    }
    if (Has(m, "power_mode")) {
      const auto& v = m.at("power_mode");
      if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // Named modes map to fixed byte values, while a plain number 0..255 is stored as given.
        if (s == "active" || s == "idle") fx_.powerMode = 0xFF;
        else if (s == "standby") fx_.powerMode = 0x00;
        else if (s == "idle-a") fx_.powerMode = 0x81;
        else if (s == "idle-b") fx_.powerMode = 0x82;
        else if (s == "idle-c") fx_.powerMode = 0x83;
        else if (s == "active-idle") fx_.powerMode = 0x80;
        else return Fail("power_mode", "unknown power_mode " + Quote(s));
      } else if (auto n = WholeNumber(v, 0, 255, false)) {
        fx_.powerMode = static_cast<std::uint8_t>(*n);
      } else {
        return Fail("power_mode", "power_mode out of range (0..255 or a mode name)");
      }
    }
    if (Has(m, "fault")) {
      if (!Text(m, "fault", "", &fx_.fault)) return error_;
      if (fx_.fault != "abort" && fx_.fault != "no-answer" && fx_.fault != "ioctl-error" && fx_.fault != "no-data" &&
          fx_.fault != "gone")
        return Fail("fault",
                    "unknown fault " + Quote(fx_.fault) + " (abort, no-answer, ioctl-error, no-data or gone expected)");
    }
    if (Has(m, "fault_after")) {
      // fault has been parsed above wherever it sits in the file, so this fails only when no fault
      // key exists.
      if (fx_.fault.empty()) return Fail("fault_after", "fault_after needs a \"fault\"");
      auto n = WholeNumber(m.at("fault_after"), 0, 1000000, false);
      if (!n) return Fail("fault_after", "fault_after must be a whole number " + Range(0, 1000000));
      fx_.faultAfter = *n;
    }
    if (Has(m, "native_max")) {
      auto n = WholeNumber(m.at("native_max"), 0, kMaxSectors - 1, false);
      if (!n) return Fail("native_max", "native_max must be a whole number " + Range(0, kMaxSectors - 1));
      fx_.nativeMax = *n;
    }
    if (Has(m, "sectors")) {
      auto n = WholeNumber(m.at("sectors"), 1, kMaxSectors, false);
      if (!n) return Fail("sectors", "sectors must be a whole number " + Range(1, kMaxSectors));
      fx_.sectors = *n;
    }
    if (Has(m, "image")) {
      std::string name;
      if (!Text(m, "image", "", &name)) return error_;
      if (auto e = Image(folder, name); !e.empty()) return e;
    }
    if (Has(m, "usb")) {
      const auto& u = m.at("usb");
      if (!u.is_object()) return Fail("usb", "must be an object");
      // The usb and controller objects are only validated here; nothing from them is stored by
      // this checker. allowText lets these numbers also be decimal or 0x texts, and speed must lie
      // in 0..3.
      const std::pair<const char*, std::uint64_t> numbers[] = {{"vendor_id", 0xFFFF}, {"product_id", 0xFFFF},
                                                               {"bcd_usb", 0xFFFF},   {"speed", 3},
                                                               {"port", 255},         {"hub_ports", 255}};
      for (const auto& [key, hi] : numbers)
        if (Has(u, key) && !WholeNumber(u.at(key), 0, hi, true))
          return Fail(std::string("usb.") + key, "must be a whole number " + Range(0, hi));
      for (const char* key : {"manufacturer", "product", "serial", "root_hub"}) {
        std::string ignored;
        if (Has(u, key) && !Text(u, key, "usb.", &ignored)) return error_;
      }
    }
    if (Has(m, "controller")) {
      const auto& c = m.at("controller");
      if (!c.is_object()) return Fail("controller", "must be an object");
      if (Has(c, "max_transfer_length") &&
          !WholeNumber(c.at("max_transfer_length"), 0, std::numeric_limits<std::uint32_t>::max(), true))
        return Fail("controller.max_transfer_length", "must be a whole number " +
                                                          Range(0, std::numeric_limits<std::uint32_t>::max()));
      for (const char* key : {"pci_id", "driver", "driver_version", "channel_id", "channel", "scsi_address"}) {
        std::string ignored;
        if (Has(c, key) && !Text(c, key, "controller.", &ignored)) return error_;
      }
    }
    return {};
  }

 private:
  static bool Has(const nlohmann::json& o, const char* key) { return o.contains(key); }

  // Keeps the message in error_, so callers of Text can return error_ after a false answer.
  std::string Fail(const std::string& key, const std::string& what) {
    error_ = Err(file_, "key \"" + key + "\": " + what);
    return error_;
  }

  bool Text(const nlohmann::json& o, const char* key, const std::string& prefix, std::string* dst) {
    const auto& v = o.at(key);
    if (!v.is_string()) {
      // type_name gives words such as "number" or "object", so a wrong type reads "must be a text,
      // not number".
      Fail(prefix + key, std::string("must be a text, not ") + v.type_name());
      return false;
    }
    const auto& s = v.get_ref<const std::string&>();
    // Texts over kMaxText (256 bytes) are refused, quoting at most 40 of their bytes.
    if (s.size() > kMaxText) {
      Fail(prefix + key, "too long (" + std::to_string(s.size()) + " bytes, at most " + std::to_string(kMaxText) +
                             "): " + Quote(s));
      return false;
    }
    *dst = s;
    return true;
  }

  // The raw image: a regular file of at least 512 bytes inside the drive folder.
  std::string Image(const fs::path& folder, const std::string& name) {
    const fs::path rel(name);
    // Rejects an empty name, an absolute path and any ".." component before touching the file
    // system; links are caught by the canonical check below.
    if (name.empty() || rel.is_absolute() ||
        std::any_of(rel.begin(), rel.end(), [](const fs::path& c) { return c == ".."; }))
      return Fail("image", "must name a file inside the drive folder: " + Quote(name));
    const fs::path ip = folder / rel;
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return error_ = Err(folder, StatError(ec.value()));
    struct stat st {};
    // stat comes first so a missing or looping target gets its own reason before canonicalisation.
    if (::stat(ip.c_str(), &st) != 0) return error_ = Err(ip, StatError(errno));
    const fs::path real = fs::canonical(ip, ec);
    if (ec) return error_ = Err(ip, StatError(ec.value()));
    const char sep = static_cast<char>(fs::path::preferred_separator);  // "\\" on Windows
    // The base ends in a separator, so a folder "/x/drive" does not accept "/x/drive2/img": the
    // resolved image must start with "/x/drive/".
    const std::string b = base.string() + (base.string().back() == sep ? "" : std::string(1, sep));
    if (real.string().rfind(b, 0) != 0) return Fail("image", "leads outside the drive folder: " + Quote(name));
    // With no size limit, only the kind of file is checked; the image itself is not read here.
    if (auto u = Unusable(ip, st, std::numeric_limits<std::size_t>::max()); !u.empty()) return error_ = Err(ip, u);
    const auto sz = static_cast<std::uint64_t>(st.st_size);
    if (sz < 512) return error_ = Err(ip, "short (" + std::to_string(sz) + " bytes, at least 512 needed)");
    fx_.imagePath = real.string();
    // The image holds the leading bytes of the disk; `sectors`, when given, is the disk's size.
    if (!fx_.meta.contains("sectors")) fx_.sectors = std::min<std::uint64_t>(sz / 512, kMaxSectors);
    return {};
  }

  fs::path file_;
  DriveFixture& fx_;
  std::string error_;
};

// Thrown from the parser callback to stop parsing, and caught apart from parse errors so the
// message names the depth limit.
struct TooDeep {};

}  // namespace

int BridgeTypeFromName(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kBridgeNames[i]) return i;
  return -1;
}

// On failure returns nullopt and, when error is not null, one line naming the file and the reason.
std::optional<DriveFixture> LoadFixture(const std::string& folderStr, std::string* error) {
  auto fail = [&](const std::string& msg) -> std::optional<DriveFixture> {
    if (error) *error = msg;
    return std::nullopt;
  };
  fs::path folder(folderStr);
  DriveFixture fx;
  fx.folder = folder.string();
  fx.name = folder.filename().string();
  // A folder given with a trailing separator ("drives/a/") has an empty filename, so the name
  // comes from the parent part, "a".
  if (fx.name.empty()) fx.name = folder.parent_path().filename().string();

  // drive.json
  fs::path jp = folder / "drive.json";
  std::vector<std::uint8_t> raw;
  std::string why;
  switch (ReadBounded(jp, kMaxJsonBytes, &raw, &why)) {
    case Read::Absent: return fail(Err(jp, "missing"));
    case Read::Refused: return fail(Err(jp, why));
    case Read::Ok: break;
  }
  try {
    const nlohmann::json::parser_callback_t depthLimit = [](int depth, nlohmann::json::parse_event_t,
                                                            nlohmann::json&) {
      // The callback sees the depth of every parse event; returning true keeps every value, so its
      // only effect is the depth limit.
      if (depth > kMaxJsonDepth) throw TooDeep{};
      return true;
    };
    fx.meta = nlohmann::json::parse(raw.begin(), raw.end(), depthLimit);
  } catch (const TooDeep&) {
    return fail(Err(jp, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
  } catch (const std::exception& e) {
    return fail(Err(jp, std::string("not valid JSON: ") + e.what()));
  }
  // A top-level array or number parses but is not a drive description.
  if (!fx.meta.is_object()) return fail(Err(jp, "not a JSON object"));
  {
    // The checker writes decoded fields into fx, and its message already names drive.json and the
    // key.
    JsonChecker check(jp, fx);
    if (auto e = check.Run(folder); !e.empty()) return fail(e);
  }

  // A missing optional file leaves dst empty and succeeds, while a missing required one records
  // "missing". Reading stops at 65536 bytes, so a larger file is refused by its size without being
  // read.
  auto need512 = [&](const char* name, std::vector<std::uint8_t>* dst, bool required) -> bool {
    fs::path p = folder / name;
    std::string reason;
    // One byte over 512 is enough to tell "wrong size"; a larger file is not read at all.
    switch (ReadBounded(p, 1 << 16, dst, &reason)) {
      case Read::Absent:
        if (required && error) *error = Err(p, "missing");
        return !required;
      case Read::Refused:
        if (error) *error = Err(p, reason);
        return false;
      case Read::Ok: break;
    }
    // Example: 511 bytes is reported as "short", 513 as "wrong size".
    if (dst->size() != 512) {
      if (error) *error = Err(p, (dst->size() < 512 ? "short (" : "wrong size (") + std::to_string(dst->size()) +
                                     " bytes, 512 expected)");
      return false;
    }
    return true;
  };
  if (fx.IsNvme()) {
    // An NVMe controller: its identify pages and log pages, each of its fixed size.
    auto need = [&](const char* name, std::vector<std::uint8_t>* dst, bool required, std::size_t unit,
                    std::size_t maxBytes) -> bool {
      fs::path p = folder / name;
      std::string reason;
      switch (ReadBounded(p, maxBytes, dst, &reason)) {
        case Read::Absent:
          if (required && error) *error = Err(p, "missing");
          return !required;
        case Read::Refused:
          if (error) *error = Err(p, reason);
          return false;
        case Read::Ok: break;
      }
      // unit equal to maxBytes means one fixed-size page. Otherwise any whole number of units up
      // to maxBytes is accepted; log-01, for instance, takes 64-byte entries, up to 256 of them
      // (16,384 bytes). An empty file is refused either way.
      const bool exact = unit == maxBytes;
      if (dst->empty() || (exact ? dst->size() != unit : dst->size() % unit != 0)) {
        if (error)
          *error = Err(p, (exact ? "wrong size (" : "short (") + std::to_string(dst->size()) + " bytes, " +
                              (exact ? std::to_string(unit) : "a multiple of " + std::to_string(unit)) +
                              " expected)");
        return false;
      }
      return true;
    };
    std::vector<std::uint8_t> errors, health, selfTest;
    if (!need("identify-ctrl.bin", &fx.nvmeIdentifyController, true, 4096, 4096)) return std::nullopt;
    if (!need("identify-ns.bin", &fx.nvmeIdentifyNamespace, false, 4096, 4096)) return std::nullopt;
    if (!need("log-02.bin", &health, true, 512, 512)) return std::nullopt;
    if (!need("log-01.bin", &errors, false, 64, 64 * 256)) return std::nullopt;
    if (!need("log-06.bin", &selfTest, false, 564, 564)) return std::nullopt;
    // The health log is required, so it is always stored; optional logs are stored only when
    // present.
    fx.nvmeLogs[0x02] = std::move(health);
    if (!errors.empty()) fx.nvmeLogs[0x01] = std::move(errors);
    if (!selfTest.empty()) fx.nvmeLogs[0x06] = std::move(selfTest);
    return fx;
  }
  if (!need512("identify.bin", &fx.identify, true)) return std::nullopt;
  if (!need512("smart-data.bin", &fx.smartData, false)) return std::nullopt;
  if (!need512("smart-thresholds.bin", &fx.smartThresholds, false)) return std::nullopt;
  if (!need512("dco.bin", &fx.dco, false)) return std::nullopt;
  if (!need512("sct-temp-history.bin", &fx.sctTempHistory, false)) return std::nullopt;

  // log-XX.bin
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return fail(Err(folder, StatError(ec.value())));
  // Sorting makes the first bad log file reported the same on every run.
  std::sort(entries.begin(), entries.end());
  for (const auto& p : entries) {
    std::string n = p.filename().string();
    // Only names of exactly the form "log-XX.bin" are taken; drive.json, identify.bin and the like
    // are passed over.
    if (n.size() != 10 || n.rfind("log-", 0) != 0 || n.substr(6) != ".bin") continue;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int h = hex(n[4]), l = hex(n[5]);
    // Lower-case hex such as "log-a0.bin" is not skipped; it fails the whole folder.
    if (h < 0 || l < 0)
      return fail(Err(p, "log file name must be log-XX.bin with two upper-case hexadecimal digits"));
    std::vector<std::uint8_t> data;
    std::string reason;
    if (ReadBounded(p, kMaxLogBytes, &data, &reason) != Read::Ok)
      return fail(Err(p, reason.empty() ? "missing" : reason));
    if (data.empty() || data.size() % 512 != 0)
      return fail(Err(p, "short (" + std::to_string(data.size()) + " bytes, a multiple of 512 expected)"));
    // The two digits give the log address, e.g. "log-A0.bin" is stored under 160.
    fx.logs[h * 16 + l] = std::move(data);
  }
  return fx;
}

// Returns every drive loaded, or an empty list with one message in *error when error is not null.
std::vector<DriveFixture> LoadFixtures(const std::string& dirStr, std::string* error) {
  auto fail = [&](const std::string& msg) -> std::vector<DriveFixture> {
    if (error) *error = msg;
    return {};
  };
  if (dirStr.empty()) return fail("the simulation folder is empty: name a drive folder or a folder of drive folders");
  fs::path dir(dirStr);
  struct stat st {};
  // ENOENT is reported as "not a folder", the same as an existing non-folder.
  if (::stat(dir.c_str(), &st) != 0) return fail(Err(dir, errno == ENOENT ? "not a folder" : StatError(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(Err(dir, "not a folder"));
  std::vector<DriveFixture> out;
  struct stat jst {};
  // lstat is used, so a drive.json that is a dangling link still marks a single drive folder, and
  // LoadFixture then reports the link.
  if (::lstat((dir / "drive.json").c_str(), &jst) == 0) {
    auto fx = LoadFixture(dir.string(), error);
    if (!fx) return {};
    out.push_back(std::move(*fx));
    return out;
  }
  std::vector<fs::path> subs;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    // is_directory follows links, so a link to a folder counts; an entry that cannot be examined
    // is left out.
    if (it->is_directory(dec)) subs.push_back(it->path());
  }
  if (ec) return fail(Err(dir, StatError(ec.value())));
  // The 256-folder limit is checked before any folder is loaded.
  if (subs.size() > 256) return fail(dir.string() + ": more than 256 drive folders");
  std::sort(subs.begin(), subs.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& s : subs) {
    auto fx = LoadFixture(s.string(), error);
    // One failing folder ends the whole load with an empty result, and *error keeps that folder's
    // message from LoadFixture.
    if (!fx) return {};
    out.push_back(std::move(*fx));
  }
  // Reached when the folder has neither a drive.json nor any subfolder.
  if (out.empty()) return fail(dir.string() + ": no drive folders (no drive.json found)");
  return out;
}

}  // namespace df::sim
