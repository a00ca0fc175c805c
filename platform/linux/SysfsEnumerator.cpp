/*
 * Lists the whole disks and mounted volumes of a Linux system by reading sysfs under a
 * configurable root, plus the mountinfo text. EnumerateDisks filters the names under block/ and
 * orders them with BlockNameLess. It fills each entry from the resolved device directory and
 * numbers it from the numbers_ and nextNumber_ state the enumerator keeps between calls, so
 * repeated calls must go to the same object. EnumerateVolumes calls EnumerateDisks first. It then
 * maps each mounted block device either to a RAID identity or to the number of the listed disk
 * that holds its first extent, and finally adds arrays that have no mount. Bus types come from the
 * components of the resolved sysfs path.
 */
#include "platform/linux/SysfsEnumerator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "drives/DebugLog.h"
#include "platform/linux/SysfsDeviceInfo.h"

namespace fs = std::filesystem;

namespace df::platform {

namespace {

// Reads only the first line; a missing file gives an empty text, which callers treat as "not
// known". Trailing CR and spaces are cut so values compare as bare words.
std::string ReadFirstLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Whole file as text, used for mountinfo and the multi-line ATA id file; an unreadable file gives
// no characters.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Resolved path of a sysfs link; empty when it cannot be resolved (a device that vanished).
std::string Resolve(const fs::path& p) {
  std::error_code ec;
  auto r = fs::canonical(p, ec);
  return ec ? std::string() : r.string();
}

// Works on texts shorter than the prefix too, since substr clamps to the text's size.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The `size` file of a block device (512-byte sectors); 0 when unreadable or out of range.
std::int64_t SectorsOf(const fs::path& dir) {
  const std::string t = ReadFirstLine(dir / "size");
  // Only up to 15 plain digits are accepted, so stoll cannot throw and the byte count stays in
  // range: 999,999,999,999,999 sectors times 512 is about 5.1e17, below the int64 limit of about
  // 9.2e18.
  if (t.empty() || t.size() > 15 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(t);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "mmcblk0boot1", "mmcblk0rpmb": the boot and replay-protected areas of an eMMC, not disks of their own.
bool IsMmcSpecialArea(const std::string& name) {
  if (!StartsWith(name, "mmcblk")) return false;
  // Index 6 is just past "mmcblk"; for "mmcblk0boot1" the digit loop stops at 7 and the rest is
  // "boot1".
  std::size_t i = 6;
  while (i < name.size() && IsDigit(name[i])) ++i;
  // No digits after "mmcblk" means the name is not a numbered eMMC device at all.
  if (i == 6) return false;
  std::string_view rest = std::string_view(name).substr(i);
  return StartsWith(rest, "boot") || rest == "rpmb";
}

// A name prefix followed by a digit ("zd0", not "zda").
bool NumberedName(const std::string& name, std::string_view prefix) {
  // "zd0" passes; "zd" and "zda" fail, because the character after the prefix must be a digit.
  return StartsWith(name, prefix) && name.size() > prefix.size() && IsDigit(name[prefix.size()]);
}

}  // namespace

// Splits both names into alternating runs of digits and non-digits and compares them run by run.
// "sdz" against "sdaa" are single letter runs of length 3 and 4, so sdz comes first. "sda2"
// against "sda10" tie on "sda", then the digit runs 2 and 10 differ in length, so sda2 comes
// first.
bool BlockNameLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    bool da = IsDigit(a[i]), db = IsDigit(b[j]);
    std::size_t ie = i, je = j;
    while (ie < a.size() && IsDigit(a[ie]) == da) ++ie;
    while (je < b.size() && IsDigit(b[je]) == db) ++je;
    auto ra = a.substr(i, ie - i), rb = b.substr(j, je - j);
    if (da && db) {
      // Compare digit runs by value: strip leading zeros, then by length, then text.
      auto strip = [](std::string_view s) {
        auto k = s.find_first_not_of('0');
        return k == std::string_view::npos ? std::string_view() : s.substr(k);
      };
      auto sa = strip(ra), sb = strip(rb);
      // After stripping, the shorter run is the smaller number; "007" and "7" both strip to "7"
      // and count as equal.
      if (sa.size() != sb.size()) return sa.size() < sb.size();
      if (sa != sb) return sa < sb;
    } else if (da != db) {
      // True when a's run is digits and b's run is letters.
      return da;  // digits before letters
    } else {
      if (ra.size() != rb.size()) return ra.size() < rb.size();
      if (ra != rb) return ra < rb;
    }
    i = ie;
    j = je;
  }
  // When all compared runs are equal, the name with fewer characters left sorts first, so "sda"
  // precedes "sda1". Equal leftovers give false both ways, which keeps the ordering strict.
  return (a.size() - i) < (b.size() - j);
}

// Splits the path on '/' and runs the tests in a fixed order, where the first match wins. A USB
// component outranks everything, so a USB disk whose path also holds a "targetN" component reports
// 7, not 1. The ATA test likewise comes before the SAS and target tests.
int BusTypeFromSysfsPath(const std::string& devicePath, std::string_view ataHostDriver, AtaLink link) {
  std::vector<std::string> parts;
  std::stringstream ss(devicePath);
  for (std::string part; std::getline(ss, part, '/');)
    if (!part.empty()) parts.push_back(part);
  auto has = [&](auto pred) { return std::any_of(parts.begin(), parts.end(), pred); };
  // A component counts only with a digit right after the prefix, so "usb1" matches and "usbmisc"
  // does not.
  auto numbered = [](const std::string& p, std::string_view prefix) {
    return StartsWith(p, prefix) && p.size() > prefix.size() && IsDigit(p[prefix.size()]);
  };
  if (has([&](const std::string& p) { return numbered(p, "usb"); })) return 7;
  if (has([](const std::string& p) { return p == "nvme" || p == "nvme-subsystem"; })) return 17;
  if (has([&](const std::string& p) { return numbered(p, "mmc"); })) return 13;
  if (has([&](const std::string& p) { return numbered(p, "virtio"); })) return 14;
  if (has([&](const std::string& p) { return numbered(p, "ata"); })) {
    // A known link decides; only an unknown link falls back to the host driver name.
    if (link != AtaLink::Unknown) return link == AtaLink::Parallel ? 3 : 11;
    return StartsWith(ataHostDriver, "pata_") ? 3 : 11;
  }
  if (has([&](const std::string& p) { return numbered(p, "end_device-") || numbered(p, "expander-"); }))
    return 10;
  // Only the last component is tested for "loop", so a loop device is recognised by its own name.
  if (!parts.empty() && numbered(parts.back(), "loop")) return 15;
  if (has([&](const std::string& p) { return numbered(p, "target"); })) return 1;
  // "virtual" is tested last, after every bus-specific component.
  if (has([](const std::string& p) { return p == "virtual"; })) return 14;
  return 0;
}

int SysfsEnumerator::BusType(const std::string& devicePath) const {
  // For an ATA port, the SCSI host above the disk names its driver.
  std::string driver;
  fs::path p(devicePath);
  // Walks from the device directory up towards the root, stopping at "/" (whose parent is itself)
  // or when a relative path runs out. For ".../ata1/host0/target0:0:0/0:0:0:0/block/sda" it stops
  // at "host0" and reads ".../host0/scsi_host/host0/proc_name".
  for (fs::path cur = p; cur.has_relative_path() && cur != cur.parent_path(); cur = cur.parent_path()) {
    auto name = cur.filename().string();
    if (StartsWith(name, "host") && name.size() > 4 && IsDigit(name[4])) {
      driver = ReadFirstLine(cur / "scsi_host" / name / "proc_name");
      // The nearest host above the disk is the one whose driver is used.
      break;
    }
  }
  return BusTypeFromSysfsPath(devicePath, driver, AtaLinkOf(devicePath));
}

AtaLink AtaLinkOf(const std::string& devicePath) {
  fs::path port;
  for (fs::path cur(devicePath); cur.has_relative_path() && cur != cur.parent_path(); cur = cur.parent_path()) {
    auto name = cur.filename().string();
    // Only "ata" followed by digits alone names the port, so "ata1" matches while "ata_link" and
    // "ata_device" do not.
    if (StartsWith(name, "ata") && name.size() > 3 &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return IsDigit(c); })) {
      port = cur;
      break;
    }
  }
  if (port.empty()) return AtaLink::Unknown;
  // ataN/linkN[.M]/ata_link/linkN[.M]/sata_spd: "<unknown>" on a parallel link, "3.0 Gbps" on a serial one.
  // ataN/linkN/devN.M/ata_device/devN.M/id: the IDENTIFY words libata holds, in hexadecimal.
  bool speedUnknown = false;
  std::vector<std::uint16_t> words;
  std::error_code ec;
  // A listing error ends the loop quietly; whatever was read so far still decides the answer.
  for (fs::directory_iterator it(port, ec), end; !ec && it != end; it.increment(ec)) {
    const auto link = it->path().filename().string();
    if (!StartsWith(link, "link")) continue;
    const auto spd = ReadFirstLine(it->path() / "ata_link" / link / "sata_spd");
    // A single link reporting a Gbps speed settles the answer at once, before any IDENTIFY data
    // matters.
    if (spd.find("Gbps") != std::string::npos) return AtaLink::Serial;
    // Any other non-empty speed text (such as "<unknown>") marks the port as possibly parallel,
    // pending word 76 below.
    if (!spd.empty()) speedUnknown = true;
    std::error_code ec2;
    // Stops at the first device whose id file gives a full word set; later links still have their
    // speed checked.
    for (fs::directory_iterator d(it->path(), ec2), dend; words.empty() && !ec2 && d != dend; d.increment(ec2)) {
      const auto dev = d->path().filename().string();
      if (!StartsWith(dev, "dev")) continue;
      std::istringstream id(ReadAll(d->path() / "ata_device" / dev / "id"));
      for (std::string w; words.size() < 256 && id >> w;) {
        // A token longer than four hex digits, or with other characters, ends parsing; the clear
        // below then drops the partial set.
        if (w.size() > 4 || w.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) break;
        words.push_back(static_cast<std::uint16_t>(std::stoul(w, nullptr, 16)));
      }
      // Fewer than 256 words is no usable IDENTIFY data, so the next device is tried.
      if (words.size() < 256) words.clear();
    }
  }
  // Word 76 as zero or all ones (0xFFFF) is read as no serial ATA capability, hence Parallel.
  if (words.size() == 256) return words[76] == 0 || words[76] == 0xFFFF ? AtaLink::Parallel : AtaLink::Serial;
  // Without IDENTIFY words, only a non-Gbps speed text gives Parallel; nothing readable gives
  // Unknown.
  return speedUnknown ? AtaLink::Parallel : AtaLink::Unknown;
}

// Whole disks the catalogue lists: physical disks only. Left out are RAM disks, compressed RAM,
// optical and floppy drives, network and ZFS block devices, eMMC boot areas, the arrays and mapped
// devices (listed as volumes instead), loop devices (unless asked for, and then only attached ones),
// and any other device the kernel keeps under devices/virtual or that has no device behind it.
bool SysfsEnumerator::IsListedDisk(const std::string& name) const {
  // Prefix match, so "sr0", "md127" and "dm-3" are dropped; zd and the eMMC areas need the
  // stricter tests below.
  static constexpr std::string_view kNotDisks[] = {"ram", "zram", "sr", "fd", "md", "dm-", "nbd", "rbd",
                                                  "mtdblock", "ubiblock", "drbd", "pktcdvd"};
  for (auto prefix : kNotDisks)
    if (StartsWith(name, prefix)) return false;
  if (NumberedName(name, "zd") || IsMmcSpecialArea(name)) return false;
  const fs::path dir = fs::path(paths_.sysRoot) / "block" / name;
  std::error_code ec;
  // Loop devices are decided before resolving: they are listed only with includeLoop set and a
  // backing_file present, which sysfs shows for attached ones.
  if (StartsWith(name, "loop")) return paths_.includeLoop && fs::exists(dir / "loop" / "backing_file", ec);
  const std::string real = Resolve(dir);
  // A device whose resolved directory lies under devices/virtual is dropped even when it has a
  // device link.
  if (real.find("/devices/virtual/") != std::string::npos) return false;
  return fs::exists(dir / "device", ec);
}

std::vector<DiskEntry> SysfsEnumerator::EnumerateDisks() {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path blockRoot = fs::path(paths_.sysRoot) / "block";
  for (fs::directory_iterator it(blockRoot, ec), end; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    if (IsListedDisk(name)) names.push_back(name);
  }
  // A partial or failed listing is only logged; enumeration goes on with the names read.
  if (ec) DebugLog(fmt::format("Disk enumeration: cannot read {}: {}", blockRoot.string(), ec.message()));
  // Name order fixes the order in which new disks take numbers: sda, sdb, … sdz, sdaa.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return BlockNameLess(a, b); });

  std::vector<DiskEntry> disks;
  std::vector<std::string> identities;
  for (const auto& name : names) {
    std::string real = Resolve(blockRoot / name);
    // A name whose link no longer resolves was removed between listing and reading, so it is
    // skipped and not numbered.
    if (real.empty()) {
      DebugLog(fmt::format("Disk enumeration: {} vanished", name));
      continue;
    }
    DiskEntry d;
    d.name = name;
    d.instanceId = real;
    d.devNode = (fs::path(paths_.devRoot) / name).string();
    d.busType = BusType(real);
    unsigned ma = 0, mi = 0;
    char colon = 0;
    std::istringstream dev(ReadFirstLine(fs::path(real) / "dev"));
    // The dev file reads like "8:16"; devKnown stays false unless both numbers and the colon
    // parse.
    if (dev >> ma >> colon >> mi && colon == ':') {
      d.devKnown = true;
      d.devMajor = ma;
      d.devMinor = mi;
    }
    d.serial = SysfsDiskSerial(real);
    // The size file counts 512-byte sectors, so 1953525168 sectors give 1,000,204,886,016 bytes;
    // an unreadable size gives 0.
    d.sizeBytes = SectorsOf(fs::path(real)) * 512;
    // The identity joins the resolved path and the serial, so the same path with a different
    // serial counts as a new disk.
    identities.push_back(real + '\n' + d.serial);
    disks.push_back(std::move(d));
  }

  // Numbers: a disk seen before keeps its number; a new disk takes the next number never given out.
  std::set<int> inUse;
  // First pass: a disk seen before takes back its number, unless an earlier disk this round
  // already holds it; in that case it is numbered as new below.
  for (std::size_t i = 0; i < disks.size(); ++i)
    if (auto it = numbers_.find(identities[i]); it != numbers_.end() && !inUse.count(it->second)) {
      disks[i].number = it->second;
      inUse.insert(it->second);
    }
  for (std::size_t i = 0; i < disks.size(); ++i) {
    if (disks[i].number >= 0) continue;
    int n = -1;
    // nextNumber_ only grows, so a number once handed out is not reused while higher numbers are
    // left. Example: a first call numbers sda, sdb and sdc as 0, 1 and 2 and leaves nextNumber_ at
    // 3. If sdb then goes and sdd arrives, sda and sdc keep 0 and 2 and sdd gets 3.
    while (nextNumber_ < kMaxDisks && n < 0) {
      if (!inUse.count(nextNumber_)) n = nextNumber_;
      ++nextNumber_;
    }
    // Once nextNumber_ has reached kMaxDisks, the lowest number not in use this round is taken.
    for (int k = 0; n < 0 && k < kMaxDisks; ++k)
      if (!inUse.count(k)) n = k;
    // Every number below kMaxDisks is held, so the disk is logged and removed by the erase below.
    if (n < 0) {
      DebugLog(fmt::format("Disk enumeration: {} left out, more than {} disks", disks[i].name, kMaxDisks));
      continue;
    }
    disks[i].number = n;
    // Recording the identity makes the number stick for later calls on this enumerator.
    numbers_[identities[i]] = n;
    inUse.insert(n);
  }
  // Entries still without a number are the overflow ones logged above.
  disks.erase(std::remove_if(disks.begin(), disks.end(), [](const DiskEntry& d) { return d.number < 0; }),
              disks.end());
  return disks;
}

std::string SysfsEnumerator::SourceDevice(const std::string& source) const {
  // Only sources under /dev name devices; "tmpfs" or "server:/export" give an empty answer.
  if (!StartsWith(source, "/dev/")) return {};
  const fs::path rel = fs::path(source).lexically_normal().lexically_relative("/dev");
  // After normalising, a path that climbs out of /dev (such as "/dev/../etc/x") starts with "..",
  // and is refused.
  if (rel.empty() || *rel.begin() == "..") return {};
  // /dev/mapper/NAME and /dev/disk/by-*/… are links to the device's own node.
  std::error_code ec;
  // Resolution runs under devRoot, so links such as /dev/mapper/NAME land on the kernel name like
  // dm-0. If resolution fails, the last component is used as written.
  const auto canon = fs::canonical(fs::path(paths_.devRoot) / rel, ec);
  const std::string name = ec ? rel.filename().string() : canon.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  // The dev file holds "major:minor", the same form as the mountinfo key; a missing file gives
  // empty.
  return ReadFirstLine(fs::path(paths_.sysRoot) / "class" / "block" / name / "dev");
}

std::vector<MountInfoLine> ParseMountInfo(std::string_view text) {
  // Undoes the kernel's three-digit octal escapes: "\040" is 0*64+4*8+0 = 32, a space, so
  // "/mnt/my\040disk" becomes "/mnt/my disk".
  auto unescape = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 3 < s.size() && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) && IsDigit(s[i + 3])) {
        out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
        i += 3;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<MountInfoLine> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    auto line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    std::vector<std::string_view> f;
    // Splits on single spaces and skips empty fields, so repeated spaces do not shift the field
    // positions.
    for (std::size_t i = 0; i < line.size();) {
      auto sp = line.find(' ', i);
      if (sp == std::string_view::npos) sp = line.size();
      if (sp > i) f.push_back(line.substr(i, sp - i));
      i = sp + 1;
    }
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    auto sep = std::find(f.begin(), f.end(), std::string_view("-"));
    // The optional fields vary in number, so fstype and source are found after the "-" separator.
    // Lines without it, or with fewer than two fields after it, are skipped.
    if (f.size() < 5 || sep == f.end() || std::distance(sep, f.end()) < 3) continue;
    MountInfoLine m;
    auto mm = f[2];
    auto colon = mm.find(':');
    // The third field is "major:minor"; a line without the colon or with a non-number part is
    // skipped rather than failing the whole parse.
    if (colon == std::string_view::npos) continue;
    try {
      m.major = static_cast<unsigned>(std::stoul(std::string(mm.substr(0, colon))));
      m.minor = static_cast<unsigned>(std::stoul(std::string(mm.substr(colon + 1))));
    } catch (...) {
      continue;
    }
    m.mountPoint = unescape(f[4]);
    m.fsType = std::string(*(sep + 1));
    m.source = unescape(*(sep + 2));
    out.push_back(std::move(m));
  }
  return out;
}

// Disk numbers come from a fresh EnumerateDisks call, which also advances the numbering state.
// Volumes follow in mountinfo order, one per block device, and then the unmounted arrays in name
// order.
std::vector<VolumeEntry> SysfsEnumerator::EnumerateVolumes() {
  const fs::path sys(paths_.sysRoot);
  std::map<std::string, int> diskNumber;  // disk name -> number
  for (const auto& d : EnumerateDisks()) diskNumber[d.name] = d.number;

  // The disk holding the first extent of a block device: a partition's parent, a mapped device's
  // first underlying device in name order (recursively; sysfs does not tell the extent order), or the disk.
  std::function<int(const std::string&, int)> firstDisk = [&](const std::string& name, int depth) -> int {
    // The depth cap ends the recursion on a slave chain that loops or runs deeper than 16.
    if (depth > 16) return -1;
    if (auto it = diskNumber.find(name); it != diskNumber.end()) return it->second;
    std::error_code ec;
    std::vector<std::string> slaves;
    for (fs::directory_iterator it(sys / "block" / name / "slaves", ec), end; !ec && it != end; it.increment(ec))
      slaves.push_back(it->path().filename().string());
    // Sorting gives a fixed choice of "first" slave, since sysfs gives no extent order.
    std::sort(slaves.begin(), slaves.end(), [](const auto& a, const auto& b) { return BlockNameLess(a, b); });
    for (const auto& s : slaves) {
      // A slave may be a partition: its disk is the directory above it.
      std::string real = Resolve(sys / "class" / "block" / s);
      std::string base = s;
      // Example: slave "sda2" resolves to ".../block/sda/sda2", which has a partition file, so the
      // search continues at "sda".
      if (!real.empty() && fs::exists(fs::path(real) / "partition", ec))
        base = fs::path(real).parent_path().filename().string();
      int n = firstDisk(base, depth + 1);
      if (n >= 0) return n;
    }
    return -1;
  };

  // md arrays and device-mapper RAID: name -> (vendor, product)
  auto raidIdentity = [&](const std::string& name, std::string* vendor, std::string* product) {
    std::error_code ec;
    // An md array is recognised by its md directory, not by its name alone.
    if (StartsWith(name, "md") && fs::exists(sys / "block" / name / "md", ec)) {
      *vendor = "Linux md";
      auto level = ReadFirstLine(sys / "block" / name / "md" / "level");
      *product = level.empty() ? name : name + " " + level;
      return true;
    }
    if (StartsWith(name, "dm-")) {
      auto uuid = ReadFirstLine(sys / "block" / name / "dm" / "uuid");
      auto dmName = ReadFirstLine(sys / "block" / name / "dm" / "name");
      // Device-mapper RAID shows either as a "DMRAID-" uuid or as a slave whose dm name contains
      // "_rimage_"; either one marks the device as RAID.
      bool raid = StartsWith(uuid, "DMRAID-");
      for (fs::directory_iterator it(sys / "block" / name / "slaves", ec), end; !raid && !ec && it != end;
           it.increment(ec)) {
        auto slaveName = ReadFirstLine(it->path() / "dm" / "name");
        auto k = slaveName.rfind("_rimage_");
        raid = k != std::string::npos;
      }
      if (raid) {
        *vendor = "Linux device-mapper";
        *product = dmName.empty() ? name : dmName;
        return true;
      }
    }
    return false;
  };

  std::vector<VolumeEntry> out;
  std::set<std::string> seenDevices;
  std::set<std::string> raidsWithMount;
  // An unreadable mountinfo gives an empty text and so no mounted volumes; unmounted arrays are
  // still listed below.
  auto mounts = ParseMountInfo(ReadAll(paths_.mountInfo));
  for (const auto& m : mounts) {
    auto key = fmt::format("{}:{}", m.major, m.minor);
    // btrfs and other file systems show an anonymous device number (major 0); their disk is the
    // device the mount source names.
    if (m.major == 0) {
      key = SourceDevice(m.source);
      if (key.empty()) continue;
    }
    // A key is marked seen only after it resolves; extra mount points of the same device are
    // ignored.
    if (seenDevices.count(key)) continue;  // only the first mount point of each block device
    // /sys/dev/block/major:minor links to the device's directory; a missing link means the number
    // is not a block device.
    std::string real = Resolve(sys / "dev" / "block" / key);
    if (real.empty()) continue;  // not a block device
    seenDevices.insert(key);
    fs::path rp(real);
    std::error_code ec;
    std::string name = rp.filename().string();
    // A partition's directory sits inside its disk's, so the parent's name is the whole device,
    // e.g. sda for sda1.
    std::string whole = fs::exists(rp / "partition", ec) ? rp.parent_path().filename().string() : name;
    VolumeEntry v;
    v.mountPoint = m.mountPoint;
    v.devNode = (fs::path(paths_.devRoot) / name).string();
    v.sizeBytes = SectorsOf(rp) * 512;
    std::string vendor, product;
    // A volume on an array gets bus code 8 and the array's size as raidSizeBytes, beside its own
    // size in sizeBytes. Noting the array here keeps the second pass from listing it again.
    if (raidIdentity(whole, &vendor, &product)) {
      v.busType = 8;
      v.raidVendor = vendor;
      v.raidProduct = product;
      v.raidSizeBytes = SectorsOf(sys / "block" / whole) * 512;
      raidsWithMount.insert(whole);
    } else {
      v.firstExtentDisk = firstDisk(whole, 0);
      v.busType = v.firstExtentDisk >= 0 ? BusType(Resolve(sys / "block" / whole)) : 0;
      // A device whose parent and slave chain reaches no listed disk is left out.
      if (v.firstExtentDisk < 0) continue;  // a volume on no listed disk (e.g. a RAM disk)
    }
    out.push_back(std::move(v));
  }

  // Arrays without any mounted volume are still RAID volumes.
  std::error_code ec;
  std::vector<std::string> names;
  // Second pass over every block name, sorted with BlockNameLess so the output order is stable.
  for (fs::directory_iterator it(sys / "block", ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return BlockNameLess(a, b); });
  for (const auto& name : names) {
    std::string vendor, product;
    // Arrays already listed through a mount are skipped, and non-RAID devices never appear in this
    // pass.
    if (raidsWithMount.count(name) || !raidIdentity(name, &vendor, &product)) continue;
    VolumeEntry v;
    v.devNode = (fs::path(paths_.devRoot) / name).string();
    v.busType = 8;
    v.raidVendor = vendor;
    v.raidProduct = product;
    v.raidSizeBytes = SectorsOf(sys / "block" / name) * 512;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace df::platform
