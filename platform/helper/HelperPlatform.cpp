/*
 * Builds a Platform whose disk list, device commands, device facts and sector reads all go to a
 * HelperClient as JSON calls, each named by an "op" field. Every answer is checked for a true "ok"
 * first, and a missing or wrongly typed field reads as empty, zero or a given fallback instead of
 * failing. Devices and sector readers hold a helper handle that their destructors close. Device
 * commands are first turned into named operations by Describe*, and one that is none of them is
 * answered here without any call. MakeHelperPlatform ties the pieces to one shared client.
 */
#include "platform/helper/HelperPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/DeviceInfo.h"
#include "platform/Sectors.h"
#include "platform/helper/HelperOps.h"

namespace df::helper {

namespace {

using Json = nlohmann::json;
using platform::DiskEntry;

// Answers an empty string when the field is missing or not a string, so callers never see a JSON
// type error.
std::string Str(const Json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A field that is missing, a float or a string gives `fallback`, e.g. {"nsid":"1"} reads as the -1
// the caller passes.
long long Num(const Json& j, const char* name, long long fallback = 0) {
  const auto it = j.find(name);
  return it != j.end() && it->is_number_integer() ? it->get<long long>() : fallback;
}

// Only a JSON true counts; 1 or "true" read as false.
bool Flag(const Json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// The errno and text of an answer that carries no result: refused, or the helper is gone.
int AnswerErrno(const Json& a) {
  // A missing, zero or negative errno becomes EIO, so a failure never reports 0 (success) to the
  // caller.
  const int e = static_cast<int>(Num(a, "errno", EIO));
  return e > 0 ? e : EIO;
}
std::string AnswerText(const Json& a) {
  std::string t = Str(a, "error");
  // A refused answer keeps the helper's text behind a prefix; an answer with no text and no
  // refusal falls back to the system text of its errno.
  if (Flag(a, "refused")) t = "refused by the privileged helper: " + t;
  return t.empty() ? std::string(std::strerror(AnswerErrno(a))) : t;
}

// The text Refuse gives when Describe* does not recognise a request.
constexpr const char* kNotSent = "not one of the privileged helper's operations; nothing was sent";

// Lists disks and volumes from the helper's "list" and "volumes" answers.
class HelperDisks final : public platform::IDiskEnumerator {
 public:
  HelperDisks(std::shared_ptr<HelperClient> c, bool loop) : c_(std::move(c)), loop_(loop) {}
  std::vector<DiskEntry> EnumerateDisks() override {
    std::vector<DiskEntry> out;
    // `loop_` carries the includeLoop choice given to MakeHelperPlatform.
    const Json a = c_->Call({{"op", "list"}, {"loop", loop_}});
    const auto it = a.find("disks");
    // A failed or malformed answer yields an empty list, not an error.
    if (!Flag(a, "ok") || it == a.end() || !it->is_array()) return out;
    for (const auto& d : *it) {
      DiskEntry e;
      e.number = static_cast<int>(Num(d, "number", -1));
      // Entries with no number (read as -1) or one at or past kMaxDisks are dropped, so every
      // number returned lies in [0, kMaxDisks).
      if (e.number < 0 || e.number >= platform::kMaxDisks) continue;
      e.instanceId = Str(d, "instance");
      e.devNode = Str(d, "node");
      e.name = Str(d, "name");
      e.busType = static_cast<int>(Num(d, "bus"));
      e.devKnown = Flag(d, "known");
      e.devMajor = static_cast<unsigned>(Num(d, "major"));
      e.devMinor = static_cast<unsigned>(Num(d, "minor"));
      e.serial = Str(d, "serial");
      e.sizeBytes = Num(d, "size");
      out.push_back(std::move(e));
    }
    return out;
  }
  std::vector<platform::VolumeEntry> EnumerateVolumes() override {
    std::vector<platform::VolumeEntry> out;
    const Json a = c_->Call({{"op", "volumes"}});
    const auto it = a.find("volumes");
    if (!Flag(a, "ok") || it == a.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
      platform::VolumeEntry e;
      e.mountPoint = Str(v, "mount");
      e.devNode = Str(v, "node");
      e.busType = static_cast<int>(Num(v, "bus"));
      // A volume with no "disk" field gets -1 rather than 0, which is a real disk number.
      e.firstExtentDisk = static_cast<int>(Num(v, "disk", -1));
      e.raidVendor = Str(v, "raidVendor");
      e.raidProduct = Str(v, "raidProduct");
      e.sizeBytes = Num(v, "size");
      e.raidSizeBytes = Num(v, "raidSize");
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  std::shared_ptr<HelperClient> c_;
  bool loop_;
};

// One drive opened by the helper; every command names the helper's handle for it.
class HelperDevice final : public platform::IDevice {
 public:
  HelperDevice(std::shared_ptr<HelperClient> c, long long handle, long nsid)
      : c_(std::move(c)), handle_(handle), nsid_(nsid) {}
  // Closing on destruction releases the slot the helper counts against its handle limit.
  ~HelperDevice() override { c_->Call({{"op", "close"}, {"handle", handle_}}); }

  bool SendAta(const platform::AtaRequest& rq, platform::AtaReply* reply) override {
    platform::AtaReply local;
    // With a null `reply` the answer goes to a local object, so the call and its result are the
    // same either way.
    platform::AtaReply& rep = reply ? *reply : local;
    // Reset first so no field of an earlier reply survives a refused or failed call.
    rep = platform::AtaReply{};
    auto op = DescribeAta(rq);
    // A request Describe* cannot name is never sent; the caller sees kNotAnOperation and kNotSent.
    if (!op) return Refuse(rep.sysErrno, rep.errorText);
    const Json a = Call(std::move(*op));
    if (!Flag(a, "ok")) return Failed(a, rep.sysErrno, rep.errorText);
    const bool in = rq.dir == platform::DataDir::In;
    // Only data-in commands receive bytes; a data-out request passes null so its source buffer is
    // never overwritten.
    return AtaReplyFromJson(a, &rep, in ? rq.data : nullptr, in ? rq.dataLength : 0);
  }

  bool SendScsi(const platform::ScsiRequest& rq, platform::ScsiReply* reply) override {
    platform::ScsiReply local;
    platform::ScsiReply& rep = reply ? *reply : local;
    rep = platform::ScsiReply{};
    // Checked before DescribeScsi so a block under 6 bytes fails with EINVAL, not kNotAnOperation;
    // the clamp keeps the message in range, e.g. cdbLength 40 shows 16 and -3 shows 0.
    if (rq.cdb == nullptr || rq.cdbLength < 6) {
      // As the request code answers a block too short to be one.
      rep.sysErrno = EINVAL;
      rep.errorText = std::string(std::strerror(EINVAL)) + " (command block of " +
                      std::to_string(std::clamp(rq.cdbLength, 0, 16)) + " bytes)";
      return false;
    }
    auto op = DescribeScsi(rq);
    if (!op) return Refuse(rep.sysErrno, rep.errorText);
    const Json a = Call(std::move(*op));
    if (!Flag(a, "ok")) return Failed(a, rep.sysErrno, rep.errorText);
    const bool in = rq.dir == platform::DataDir::In;
    return ScsiReplyFromJson(a, &rep, in ? rq.data : nullptr, in ? rq.dataLength : 0);
  }

  bool SendNvmeAdmin(const platform::NvmeAdminRequest& rq, platform::NvmeAdminReply* reply) override {
    platform::NvmeAdminReply local;
    platform::NvmeAdminReply& rep = reply ? *reply : local;
    rep = platform::NvmeAdminReply{};
    auto op = DescribeNvme(rq);
    if (!op) return Refuse(rep.sysErrno, rep.errorText);
    const Json a = Call(std::move(*op));
    if (!Flag(a, "ok")) return Failed(a, rep.sysErrno, rep.errorText);
    // NVMe has no direction test here: bytes from the answer are copied whenever the request has a
    // buffer.
    return NvmeReplyFromJson(a, &rep, rq.data, rq.data ? rq.dataLength : 0);
  }

  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override {
    const Json a = c_->Call({{"op", "read-sector"}, {"handle", handle_}, {"lba", lba}});
    // The room is exactly one 512-byte sector, so a longer answer is rejected by TakeRead.
    return TakeRead(a, buffer512, 512, err);
  }

  bool KernelIdentify(std::array<std::uint8_t, 512>* out) override {
    if (out == nullptr) return false;
    const Json a = c_->Call({{"op", "kernel-identify"}, {"handle", handle_}});
    if (!Flag(a, "ok") || !Flag(a, "result")) return false;
    const auto bytes = FromBase64(Str(a, "data"));
    // Anything but exactly 512 decoded bytes fails, leaving *out unchanged.
    if (!bytes || bytes->size() != out->size()) return false;
    std::copy(bytes->begin(), bytes->end(), out->begin());
    return true;
  }

  // The namespace id the open answer gave, or -1 when it gave none.
  long NvmeNamespaceId() override { return nsid_; }

  // The answer of a sector read: the bytes into `buf`, the count, or -1 with *err.
  static long TakeRead(const Json& a, std::uint8_t* buf, std::size_t room, int* err) {
    // Three failures: a refused or lost call, a negative result (errno from the answer), and data
    // that does not decode, does not match the count or exceed `room`; e.g. result 512 with 500
    // decoded bytes gives EIO.
    if (!Flag(a, "ok")) {
      if (err) *err = AnswerErrno(a);
      return -1;
    }
    const long long n = Num(a, "result", -1);
    if (n < 0) {
      if (err) *err = static_cast<int>(Num(a, "errno", EIO));
      return -1;
    }
    const auto bytes = FromBase64(Str(a, "data"));
    if (!bytes || bytes->size() != static_cast<std::size_t>(n) || bytes->size() > room) {
      if (err) *err = EIO;
      return -1;
    }
    std::copy(bytes->begin(), bytes->end(), buf);
    if (err) *err = 0;
    return static_cast<long>(n);
  }

 private:
  Json Call(Json op) {
    // The handle is added here, so Describe* output never carries one and any it had is
    // overwritten.
    op["handle"] = handle_;
    return c_->Call(std::move(op));
  }
  static bool Refuse(int& err, std::string& text) {
    err = kNotAnOperation;
    text = kNotSent;
    return false;
  }
  static bool Failed(const Json& a, int& err, std::string& text) {
    err = AnswerErrno(a);
    text = AnswerText(a);
    return false;
  }

  std::shared_ptr<HelperClient> c_;
  long long handle_;
  long nsid_;
};

class HelperDevices final : public platform::IDeviceOpener {
 public:
  HelperDevices(std::shared_ptr<HelperClient> c, std::shared_ptr<platform::IDiskEnumerator> disks)
      : c_(std::move(c)), disks_(std::move(disks)) {}

  // Each call enumerates through the helper again; no disk with that number gives ENOENT.
  std::unique_ptr<platform::IDevice> Open(int driveNumber, int* err) override {
    for (const auto& d : disks_->EnumerateDisks())
      if (d.number == driveNumber) return Open(d, err, nullptr);
    if (err) *err = ENOENT;
    return nullptr;
  }

  std::unique_ptr<platform::IDevice> Open(const DiskEntry& disk, int* err, std::string* why) override {
    // Besides the number, the node, device numbers and serial identify the disk so the helper can
    // match what it opens.
    const Json a = c_->Call({{"op", "open"},
                             {"drive", disk.number},
                             {"node", disk.devNode},
                             {"known", disk.devKnown},
                             {"major", disk.devMajor},
                             {"minor", disk.devMinor},
                             {"serial", disk.serial}});
    if (!Flag(a, "ok") || !Flag(a, "result")) {
      // When the call worked but the open did not, the answer's errno is used (ENODEV if absent);
      // a failed call uses AnswerErrno.
      if (err) *err = Flag(a, "ok") ? static_cast<int>(Num(a, "errno", ENODEV)) : AnswerErrno(a);
      if (why) *why = AnswerText(a);
      return nullptr;
    }
    if (err) *err = 0;
    // The new device takes its handle and namespace id from this answer.
    return std::make_unique<HelperDevice>(c_, Num(a, "handle"), static_cast<long>(Num(a, "nsid", -1)));
  }

 private:
  std::shared_ptr<HelperClient> c_;
  std::shared_ptr<platform::IDiskEnumerator> disks_;
};

// Reads storage, USB and controller facts of a disk instance from the helper.
class HelperInfo final : public platform::IDeviceInfo {
 public:
  explicit HelperInfo(std::shared_ptr<HelperClient> c) : c_(std::move(c)) {}
  std::optional<platform::StorageDescriptor> Storage(const std::string& instanceId) override {
    const Json a = Facts(instanceId, "storage");
    // Null means the call failed or the answer lacked a "storage" object.
    if (a.is_null()) return std::nullopt;
    platform::StorageDescriptor s;
    s.vendor = Str(a, "vendor");
    s.product = Str(a, "product");
    s.revision = Str(a, "revision");
    s.serial = Str(a, "serial");
    s.busType = static_cast<int>(Num(a, "bus"));
    s.maxTransferLength = static_cast<std::uint32_t>(Num(a, "maxTransfer"));
    return s;
  }
  std::optional<platform::UsbFacts> Usb(const std::string& instanceId) override {
    const Json a = Facts(instanceId, "usb");
    if (a.is_null()) return std::nullopt;
    platform::UsbFacts u;
    u.deviceId = Str(a, "deviceId");
    u.rootHubId = Str(a, "rootHubId");
    u.idVendor = static_cast<std::uint16_t>(Num(a, "idVendor"));
    u.idProduct = static_cast<std::uint16_t>(Num(a, "idProduct"));
    u.bcdUSB = static_cast<std::uint16_t>(Num(a, "bcdUSB"));
    u.speed = static_cast<std::uint8_t>(Num(a, "speed"));
    u.manufacturer = Str(a, "manufacturer");
    u.product = Str(a, "product");
    u.serial = Str(a, "serial");
    u.port = static_cast<int>(Num(a, "port"));
    u.hubPorts = static_cast<int>(Num(a, "hubPorts"));
    return u;
  }
  std::optional<platform::ControllerFacts> Controller(const std::string& instanceId) override {
    const Json a = Facts(instanceId, "controller");
    if (a.is_null()) return std::nullopt;
    platform::ControllerFacts c;
    c.controllerId = Str(a, "controllerId");
    c.channelId = Str(a, "channelId");
    c.driver = Str(a, "driver");
    c.driverVersion = Str(a, "driverVersion");
    c.channelLocation = Str(a, "channelLocation");
    c.diskLocation = Str(a, "diskLocation");
    return c;
  }

 private:
  // Each of the three methods asks for all facts of the instance and keeps one part, so reading
  // all three makes three calls.
  Json Facts(const std::string& instanceId, const char* part) {
    const Json a = c_->Call({{"op", "facts"}, {"instance", instanceId}});
    const auto it = a.find(part);
    return Flag(a, "ok") && it != a.end() && it->is_object() ? *it : Json();
  }
  std::shared_ptr<HelperClient> c_;
};

class HelperSectorReader final : public platform::ISectorReader {
 public:
  HelperSectorReader(std::shared_ptr<HelperClient> c, long long handle, std::uint32_t blockSize, std::uint64_t size)
      : c_(std::move(c)), handle_(handle), blockSize_(blockSize), size_(size) {}
  ~HelperSectorReader() override { c_->Call({{"op", "close"}, {"handle", handle_}}); }

  // Example: n of 2.5 MiB goes as reads of 1 MiB, 1 MiB and 0.5 MiB at offset, offset+1 MiB and
  // offset+2 MiB. A failure after some bytes returns that count, with *err still holding the
  // failure TakeRead set.
  long Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* err) override {
    // Larger reads go in pieces the helper takes; a short piece ends the read.
    std::size_t done = 0;
    while (done < n) {
      const std::size_t piece = std::min<std::size_t>(n - done, kMaxReadBytes);
      const Json a = c_->Call({{"op", "read"}, {"handle", handle_}, {"offset", offset + done}, {"length", piece}});
      const long got = HelperDevice::TakeRead(a, buf + done, piece, err);
      if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
      done += static_cast<std::size_t>(got);
      // A short piece means the end was reached, so no further call is made.
      if (static_cast<std::size_t>(got) < piece) break;
    }
    // n of 0 makes no call and answers 0.
    if (err) *err = 0;
    return static_cast<long>(done);
  }
  std::uint32_t LogicalBlockSize() const override { return blockSize_; }
  std::uint64_t SizeBytes() const override { return size_; }

 private:
  std::shared_ptr<HelperClient> c_;
  long long handle_;
  std::uint32_t blockSize_;
  std::uint64_t size_;
};

class HelperSectors final : public platform::ISectorOpener {
 public:
  explicit HelperSectors(std::shared_ptr<HelperClient> c) : c_(std::move(c)) {}
  std::unique_ptr<platform::ISectorReader> OpenSectors(int driveNumber, int* err) override {
    const Json a = c_->Call({{"op", "open-sectors"}, {"drive", driveNumber}});
    if (!Flag(a, "ok") || !Flag(a, "result")) {
      if (err) *err = Flag(a, "ok") ? static_cast<int>(Num(a, "errno", ENODEV)) : AnswerErrno(a);
      return nullptr;
    }
    if (err) *err = 0;
    // A missing or non-positive block size becomes 512, and a negative size becomes 0.
    const long long block = Num(a, "blockSize", 512);
    return std::make_unique<HelperSectorReader>(c_, Num(a, "handle"),
                                                static_cast<std::uint32_t>(block > 0 ? block : 512),
                                                static_cast<std::uint64_t>(std::max(0LL, Num(a, "size"))));
  }

 private:
  std::shared_ptr<HelperClient> c_;
};

}  // namespace

// Joins the helper-backed parts on one client; volumes, stats and bench come from `local` when it
// is given and stay unset otherwise.
std::shared_ptr<platform::Platform> MakeHelperPlatform(std::shared_ptr<HelperClient> client,
                                                       const std::shared_ptr<platform::Platform>& local,
                                                       bool includeLoop) {
  auto p = std::make_shared<platform::Platform>();
  p->disks = std::make_shared<HelperDisks>(client, includeLoop);
  // The opener shares this platform's enumerator, so Open by number sees the same list as
  // p->disks.
  p->devices = std::make_shared<HelperDevices>(client, p->disks);
  p->info = std::make_shared<HelperInfo>(client);
  p->sectors = std::make_shared<HelperSectors>(client);
  if (local) {
    p->volumes = local->volumes;
    p->stats = local->stats;
    p->bench = local->bench;
  }
  return p;
}

}  // namespace df::helper
