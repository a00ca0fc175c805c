/*
 * Turns raw device and mount-table observations into one-line texts and decides when those texts
 * call for a catalogue rebuild. TextForUdevEvent keeps only whole-disk block events.
 * ParseMountInfo reduces a mountinfo text to a set of volume mounts keyed by mount point, and
 * MountChangeTexts compares two such sets and lists removals before arrivals. AsksForRebuild
 * matches those texts, and RebuildCoalescer holds the resulting requests until a quiet period or a
 * cap runs out; callers pass it one clock for Request, DueAt and TakeDue.
 */
#include "monitoring/DeviceEvents.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace df::monitoring {

std::optional<std::string> TextForUdevEvent(const UdevEvent& e) {
  // Partition events and other subsystems end here, so only the whole-disk event of a device
  // yields a text.
  if (e.subsystem != "block" || e.devtype != "disk") return std::nullopt;
  // For add and remove the sysfs path is preferred over the device node; an event with neither
  // gives no text.
  if (e.action == "add" || e.action == "remove") {
    if (!e.syspath.empty()) return e.syspath;
    if (!e.devnode.empty()) return e.devnode;
    return std::nullopt;
  }
  if (e.action == "change" && e.mediaChange && !e.devnode.empty())
    return "New media in Drive " + e.devnode + " inserted.";
  return std::nullopt;
}

namespace {

// Decodes the three-digit escapes mountinfo uses for blanks and similar bytes: \040 gives
// (0<<6)|(4<<3)|0 = 32, a blank; a backslash not followed by three digits is copied as it stands.
std::string Unescape(const std::string& s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      o += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
      i += 3;
    } else {
      o += s[i];
    }
  }
  return o;
}

bool IsNetwork(const std::string& fs) {
  static const char* kNet[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "ceph", "glusterfs",
                               "fuse.glusterfs", "afs", "davfs", "fuse.rclone"};
  return std::any_of(std::begin(kNet), std::end(kNet), [&](const char* n) { return fs == n; });
}

bool IsNetworkMount(const MountEntry& m) { return IsNetwork(m.fsType); }

}  // namespace

std::set<MountEntry> ParseMountInfo(const std::string& text) {
  std::set<MountEntry> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> f;
    for (std::string w; ls >> w;) f.push_back(w);
    // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
    const auto dash = std::find(f.begin(), f.end(), std::string("-"));
    // A line needs six fields before the separator (id through options) and the separator plus
    // fstype and source after it; any other line is skipped.
    if (f.size() < 5 || dash == f.end() || std::distance(dash, f.end()) < 3 || std::distance(f.begin(), dash) < 6)
      continue;
    MountEntry m;
    m.mountPoint = Unescape(f[4]);
    m.fsType = *(dash + 1);
    m.source = Unescape(*(dash + 2));
    // Sources outside /dev/ on a file system that is not a network one (proc, tmpfs and the like)
    // are left out.
    if (m.source.rfind("/dev/", 0) != 0 && !IsNetwork(m.fsType)) continue;
    if (m.source.rfind("/dev/loop", 0) == 0 && m.fsType == "squashfs") continue;  // snap images
    // The set compares by mount point alone, and insert does not replace, so when two lines share
    // a mount point the first line's entry is kept.
    out.insert(m);
  }
  return out;
}

std::vector<std::string> MountChangeTexts(const std::set<MountEntry>& before, const std::set<MountEntry>& after) {
  std::vector<std::string> texts;
  // The probe carries only the mount point because that is all operator< compares; a different
  // file system mounted at the same point therefore gives no text.
  auto has = [](const std::set<MountEntry>& s, const std::string& mp) {
    return s.find(MountEntry{mp, {}, {}}) != s.end();
  };
  for (const auto& m : before)
    if (!has(after, m.mountPoint))
      texts.push_back(IsNetworkMount(m) ? "Network volume " + m.mountPoint + " removed."
                                        : "Logical drive " + m.mountPoint + " removed.");
  for (const auto& m : after)
    if (!has(before, m.mountPoint))
      texts.push_back(IsNetworkMount(m) ? "New network volume " + m.mountPoint + " detected."
                                        : "New logical drive " + m.mountPoint + " detected.");
  return texts;
}

bool AsksForRebuild(const std::string& text) {
  std::string low = text;
  std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Both local mount texts contain "logical drive" while the network-volume texts do not, so only
  // local volume changes ask for a rebuild.
  return low.find("logical drive") != std::string::npos;
}

void RebuildCoalescer::Request(std::int64_t nowMs) {
  if (!pending_) {
    pending_ = true;
    first_ = nowMs;
  }
  last_ = nowMs;
}

std::optional<std::int64_t> RebuildCoalescer::DueAt() const {
  if (!pending_) return std::nullopt;
  // With the defaults, requests at 0, 400 and 800 ms are due at min(1300, 3000) = 1300; requests
  // every 400 ms would keep moving the quiet time, so first plus 3000 ends the burst.
  return std::min(last_ + quietMs_, first_ + maxDelayMs_);
}

bool RebuildCoalescer::TakeDue(std::int64_t nowMs) {
  auto due = DueAt();
  if (!due || nowMs < *due) return false;
  // Clearing pending_ makes the next Request open a new burst with a fresh first_.
  pending_ = false;
  return true;
}

}  // namespace df::monitoring
