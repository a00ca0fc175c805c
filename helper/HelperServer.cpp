/*
 * Answers the helper's line protocol. Handle parses one request line, Dispatch sends it by its
 * "op" text to one handler, and each handler checks its fields before it touches the platform.
 * Devices opened by Open and sector readers opened by OpenSectors are kept in devices_ and
 * readers_ under handles from one shared counter. Later read, identify, drive-operation and close
 * requests name those handles. Refuse turns any rejected request into an answer with "refused" set
 * and counts it for the log. List may switch between the plain and the loop-device backend, and
 * that switch drops every open handle.
 */
#include "helper/HelperServer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/DeviceInfo.h"
#include "platform/helper/HelperOps.h"

#ifndef DISKFACTS_VERSION
// Version text that Hello reports when the build does not define one.
#define DISKFACTS_VERSION "unknown"
#endif

namespace df::helper {

namespace {

// An absent field and a field that is not a string both give the empty text, so {"op":5} reaches
// Dispatch as an unknown operation "".
std::string Text(const nlohmann::json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Text from outside, shortened for a log line and without control characters.
std::string Shown(const std::string& s) {
  std::string out;
  // Keeps at most 80 bytes and turns bytes below 0x20 and DEL into '?', so "a\nb" is logged as
  // "a?b". Bytes from 0x80 up pass unchanged.
  for (char c : s.substr(0, 80)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out;
}

nlohmann::json DiskToJson(const platform::DiskEntry& d) {
  return {{"number", d.number},     {"instance", d.instanceId}, {"node", d.devNode},    {"name", d.name},
          {"bus", d.busType},       {"known", d.devKnown},      {"major", d.devMajor},  {"minor", d.devMinor},
          {"serial", d.serial},     {"size", d.sizeBytes}};
}

nlohmann::json VolumeToJson(const platform::VolumeEntry& v) {
  return {{"mount", v.mountPoint},         {"node", v.devNode},          {"bus", v.busType},
          {"disk", v.firstExtentDisk},     {"raidVendor", v.raidVendor}, {"raidProduct", v.raidProduct},
          {"size", v.sizeBytes},           {"raidSize", v.raidSizeBytes}};
}

}  // namespace

HelperServer::HelperServer(std::function<std::shared_ptr<platform::Platform>(bool loop)> backend)
    : makeBackend_(std::move(backend)) {
  // Each refusal goes to standard error as one line with the helper's name in front.
  log = [](const std::string& text) { std::cerr << "diskfacts-helper: " << text << std::endl; };
}

std::string HelperServer::Hello(bool simulated) const {
  return Json{{"helper", "diskfacts-helper"},
              {"version", DISKFACTS_VERSION},
              {"protocol", kProtocolVersion},
              {"uid", static_cast<long long>(::geteuid())},
              {"simulated", simulated}}
      .dump();
}

platform::Platform& HelperServer::Backend() {
  // One backend is kept per mode, made on first use and reused afterwards. Switching back to a
  // mode reuses its earlier backend.
  auto& p = useLoop_ ? loop_ : plain_;
  if (!p) p = makeBackend_(useLoop_);
  return *p;
}

std::vector<platform::DiskEntry> HelperServer::Disks() {
  auto& b = Backend();
  // Without a disk source the catalogue is empty, so every drive number is then refused as not
  // listed.
  return b.disks ? b.disks->EnumerateDisks() : std::vector<platform::DiskEntry>{};
}

// Handles start at 1 and only grow, so a closed handle number is never given out again. This is
// why the handlers accept handles from 1 up.
int HelperServer::NewHandle() { return nextHandle_++; }

HelperServer::Json HelperServer::Refuse(int err, const std::string& why) {
  ++refused_;
  // Logging is throttled: refusals 1 to 20 are each logged, then only the 1000th, 2000th and so
  // on.
  if (log && (refused_ <= 20 || refused_ % 1000 == 0))
    log("refused (" + std::to_string(refused_) + " so far): " + Shown(why));
  // "refused" marks a request that was turned down, unlike an operation that ran and failed, which
  // answers ok true and result false.
  return {{"ok", false}, {"refused", true}, {"errno", err}, {"error", why}};
}

std::string HelperServer::TooLong() const {
  // Refuse raises the refusal counter, so a too-long line is counted and logged like any other
  // refusal.
  auto* self = const_cast<HelperServer*>(this);
  Json j = self->Refuse(E2BIG, "the request line is longer than " + std::to_string(kMaxRequestLine) + " bytes");
  // The line was never parsed, so there is no id to echo.
  j["id"] = nullptr;
  return j.dump();
}

std::string HelperServer::Handle(const std::string& line) {
  // With exceptions off, bad JSON gives a discarded value instead of throwing.
  Json request = Json::parse(line, nullptr, false);
  Json answer;
  if (request.is_discarded() || !request.is_object()) {
    answer = Refuse(EINVAL, "the request is no JSON object");
    answer["id"] = nullptr;
    return answer.dump();
  }
  try {
    // An exception from a handler becomes an EINVAL refusal instead of ending the helper. An
    // example is the JSON library's type error when a field has the wrong type.
    answer = Dispatch(request);
  } catch (const std::exception& e) {
    answer = Refuse(EINVAL, std::string("malformed request: ") + e.what());
  }
  const auto id = request.find("id");
  // Only an integer id is echoed; a string or fractional id is answered with null.
  answer["id"] = id != request.end() && id->is_number_integer() ? *id : Json(nullptr);
  // Texts from the drives and the system may hold any bytes: the answer is valid JSON all the same.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

HelperServer::Json HelperServer::Dispatch(const Json& rq) {
  const std::string op = Text(rq, "op");
  if (op == "list") return List(rq);
  if (op == "volumes") {
    Json out = Json::array();
    if (auto& b = Backend(); b.disks)
      for (const auto& v : b.disks->EnumerateVolumes()) out.push_back(VolumeToJson(v));
    return {{"ok", true}, {"volumes", out}};
  }
  if (op == "facts") return Facts(rq);
  if (op == "open") return Open(rq);
  if (op == "open-sectors") return OpenSectors(rq);
  if (op == "read") return Read(rq);
  if (op == "read-sector") return ReadSector(rq);
  if (op == "kernel-identify") return KernelIdentify(rq);
  if (op == "close") return Close(rq);
  // Every name in kDriveOperations goes to Perform, which picks the command family from the
  // request.
  for (const char* name : kDriveOperations)
    if (op == name) return Perform(rq);
  // The echoed operation name is cut to 40 characters.
  return Refuse(EPERM, "unknown operation \"" + op.substr(0, 40) + "\"");
}

HelperServer::Json HelperServer::List(const Json& rq) {
  const auto loop = rq.find("loop");
  // Only a JSON true selects loop devices; a missing field or any other type means the plain list.
  const bool wantLoop = loop != rq.end() && loop->is_boolean() && loop->get<bool>();
  if (wantLoop != useLoop_) {
    // The numbers of the other list may name other disks: what was opened by them is closed.
    devices_.clear();
    readers_.clear();
    useLoop_ = wantLoop;
  }
  Json disks = Json::array();
  for (const auto& d : Disks()) disks.push_back(DiskToJson(d));
  return {{"ok", true}, {"disks", disks}};
}

HelperServer::Json HelperServer::Facts(const Json& rq) {
  const std::string instance = Text(rq, "instance");
  bool listed = false;
  // An empty instance never matches, even if a disk lists an empty instance id.
  for (const auto& d : Disks()) listed |= !instance.empty() && d.instanceId == instance;
  if (!listed) return Refuse(ENOENT, "no disk of the catalogue has that instance");
  auto& b = Backend();
  Json out = {{"ok", true}};
  // Without an information source the answer is ok with no sections.
  if (!b.info) return out;
  if (const auto s = b.info->Storage(instance))
    out["storage"] = {{"vendor", s->vendor},   {"product", s->product}, {"revision", s->revision},
                      {"serial", s->serial},   {"bus", s->busType},     {"maxTransfer", s->maxTransferLength}};
  if (const auto u = b.info->Usb(instance))
    out["usb"] = {{"deviceId", u->deviceId},   {"rootHubId", u->rootHubId}, {"idVendor", u->idVendor},
                  {"idProduct", u->idProduct}, {"bcdUSB", u->bcdUSB},       {"speed", u->speed},
                  {"manufacturer", u->manufacturer}, {"product", u->product}, {"serial", u->serial},
                  {"port", u->port},           {"hubPorts", u->hubPorts}};
  if (const auto c = b.info->Controller(instance))
    out["controller"] = {{"controllerId", c->controllerId}, {"channelId", c->channelId},
                         {"driver", c->driver},             {"driverVersion", c->driverVersion},
                         {"channelLocation", c->channelLocation}, {"diskLocation", c->diskLocation}};
  return out;
}

HelperServer::Json HelperServer::Open(const Json& rq) {
  std::string why;
  // The drive number must lie in 0..kMaxDisks-1; otherwise `why` holds the reason.
  const auto number = IntField(rq, "drive", 0, platform::kMaxDisks - 1, &why);
  if (!number) return Refuse(EINVAL, why);
  const std::string node = Text(rq, "node");
  // Device handles and sector-reader handles share one limit.
  if (static_cast<int>(devices_.size() + readers_.size()) >= kMaxHandles)
    return Refuse(EMFILE, "too many drives open at once; close some first");
  platform::DiskEntry listed;
  // If two entries carry the same number, the last one is used.
  for (const auto& d : Disks())
    if (d.number == *number) listed = d;
  // listed stays default-constructed when no entry matched, and a number below zero is taken as
  // that case.
  if (listed.number < 0) return Refuse(ENOENT, "no disk " + std::to_string(*number) + " in the catalogue");
  // Only the node the catalogue lists under that number, spelled exactly so: no other path reaches a device.
  if (node.empty() || node != listed.devNode)
    return Refuse(EPERM, "\"" + Shown(node) + "\" is not the node of disk " + std::to_string(*number));
  // The disk the client listed must still be the one behind the node.
  platform::DiskEntry kept = listed;
  // The identity is checked only when the client sent a major number or a serial; otherwise the
  // listed entry is opened as it is.
  if (rq.contains("major") || rq.contains("serial")) {
    kept.devKnown = rq.value("known", false);
    // An absent or out-of-range major or minor counts as 0 here.
    kept.devMajor = static_cast<unsigned>(IntField(rq, "major", 0, 0xFFFFFFFFLL, &why).value_or(0));
    kept.devMinor = static_cast<unsigned>(IntField(rq, "minor", 0, 0xFFFFFFFFLL, &why).value_or(0));
    kept.serial = Text(rq, "serial");
    const std::string mismatch =
        platform::DiskIdentityMismatch(kept, true, listed.devMajor, listed.devMinor, listed.serial);
    // The request itself was valid, so this is not a refusal: the disk behind the node changed and
    // the open fails with ENODEV.
    if (!mismatch.empty()) return {{"ok", true}, {"result", false}, {"errno", ENODEV}, {"error", mismatch}};
  }
  auto& b = Backend();
  if (!b.devices) return {{"ok", true}, {"result", false}, {"errno", ENODEV}, {"error", "no device access"}};
  int err = 0;
  std::string openWhy;
  auto dev = b.devices->Open(kept, &err, &openWhy);
  // An error number of 0 becomes ENODEV, so every failed open carries an error number.
  if (!dev) return {{"ok", true}, {"result", false}, {"errno", err ? err : ENODEV}, {"error", openWhy}};
  // Taken before the move below, which leaves dev empty.
  const long nsid = dev->NvmeNamespaceId();
  const int h = NewHandle();
  devices_[h] = std::move(dev);
  return {{"ok", true}, {"result", true}, {"handle", h}, {"nsid", nsid}};
}

HelperServer::Json HelperServer::OpenSectors(const Json& rq) {
  std::string why;
  const auto number = IntField(rq, "drive", 0, platform::kMaxDisks - 1, &why);
  if (!number) return Refuse(EINVAL, why);
  if (static_cast<int>(devices_.size() + readers_.size()) >= kMaxHandles)
    return Refuse(EMFILE, "too many drives open at once; close some first");
  bool listed = false;
  for (const auto& d : Disks()) listed |= d.number == *number;
  if (!listed) return Refuse(ENOENT, "no disk " + std::to_string(*number) + " in the catalogue");
  auto& b = Backend();
  if (!b.sectors) return {{"ok", true}, {"result", false}, {"errno", ENODEV}};
  int err = 0;
  auto reader = b.sectors->OpenSectors(static_cast<int>(*number), &err);
  if (!reader) return {{"ok", true}, {"result", false}, {"errno", err ? err : ENODEV}};
  const int h = NewHandle();
  // Built before reader is moved into the map.
  Json out = {{"ok", true},
              {"result", true},
              {"handle", h},
              {"blockSize", reader->LogicalBlockSize()},
              {"size", reader->SizeBytes()}};
  readers_[h] = std::move(reader);
  return out;
}

HelperServer::Json HelperServer::Read(const Json& rq) {
  std::string why;
  const auto h = IntField(rq, "handle", 1, INT32_MAX, &why);
  if (!h) return Refuse(EINVAL, why);
  const auto it = readers_.find(static_cast<int>(*h));
  if (it == readers_.end()) return Refuse(EBADF, "no sector reader with that handle");
  const auto offset = IntField(rq, "offset", 0, INT64_MAX, &why);
  if (!offset) return Refuse(EINVAL, why);
  // The length bounds the buffer allocated below, from 1 to kMaxReadBytes bytes.
  const auto length = IntField(rq, "length", 1, kMaxReadBytes, &why);
  if (!length) return Refuse(EINVAL, why);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(*length));
  int err = 0;
  const long n = it->second->Read(static_cast<std::uint64_t>(*offset), buf.data(), buf.size(), &err);
  Json out = {{"ok", true}, {"result", n}, {"errno", n < 0 ? err : 0}};
  // n counts the bytes read and is negative on failure. The min keeps the encoding inside the
  // buffer, and n = 0 answers without data.
  if (n > 0) out["data"] = Base64(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(n), buf.size()));
  return out;
}

HelperServer::Json HelperServer::ReadSector(const Json& rq) {
  std::string why;
  const auto h = IntField(rq, "handle", 1, INT32_MAX, &why);
  if (!h) return Refuse(EINVAL, why);
  const auto it = devices_.find(static_cast<int>(*h));
  if (it == devices_.end()) return Refuse(EBADF, "no open drive with that handle");
  // The upper bound keeps lba × 512 within a signed 64-bit value.
  const auto lba = IntField(rq, "lba", 0, INT64_MAX / 512, &why);
  if (!lba) return Refuse(EINVAL, why);
  std::uint8_t buf[512] = {};
  int err = 0;
  const long n = it->second->ReadSector(static_cast<std::uint64_t>(*lba), buf, &err);
  Json out = {{"ok", true}, {"result", n}, {"errno", n < 0 ? err : 0}};
  // At most the 512 bytes of buf are encoded, even if n reports more.
  if (n > 0) out["data"] = Base64(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf));
  return out;
}

HelperServer::Json HelperServer::KernelIdentify(const Json& rq) {
  std::string why;
  const auto h = IntField(rq, "handle", 1, INT32_MAX, &why);
  if (!h) return Refuse(EINVAL, why);
  const auto it = devices_.find(static_cast<int>(*h));
  if (it == devices_.end()) return Refuse(EBADF, "no open drive with that handle");
  std::array<std::uint8_t, 512> id{};
  const bool ok = it->second->KernelIdentify(&id);
  Json out = {{"ok", true}, {"result", ok}};
  if (ok) out["data"] = Base64(id.data(), id.size());
  return out;
}

HelperServer::Json HelperServer::Close(const Json& rq) {
  std::string why;
  const auto h = IntField(rq, "handle", 1, INT32_MAX, &why);
  if (!h) return Refuse(EINVAL, why);
  // Both maps draw from one counter, so a handle lives in at most one of them. The sum of the two
  // erase counts is then 0 or 1.
  const bool closed = devices_.erase(static_cast<int>(*h)) + readers_.erase(static_cast<int>(*h)) > 0;
  if (!closed) return Refuse(EBADF, "nothing open with that handle");
  return {{"ok", true}};
}

HelperServer::Json HelperServer::Perform(const Json& rq) {
  std::string why;
  const auto h = IntField(rq, "handle", 1, INT32_MAX, &why);
  if (!h) return Refuse(EINVAL, why);
  const auto it = devices_.find(static_cast<int>(*h));
  if (it == devices_.end()) return Refuse(EBADF, "no open drive with that handle");
  platform::IDevice& dev = *it->second;
  // The switch handles 'a' for ATA, 's' for SCSI and 'n' for NVMe; any other kind is refused.
  switch (OperationKind(rq)) {
    case 'a': {
      auto b = BuildAta(rq, &why);
      if (!b) return Refuse(EINVAL, why);
      platform::AtaReply reply;
      const bool result = dev.SendAta(b->request, &reply);
      const bool in = b->request.dir == platform::DataDir::In;
      // Only data-in commands send their buffer back; for other directions no data goes into the
      // answer.
      return AtaReplyToJson(reply, result, in ? b->data.data() : nullptr, in ? b->request.dataLength : 0);
    }
    case 's': {
      auto b = BuildScsi(rq, &why);
      if (!b) return Refuse(EINVAL, why);
      platform::ScsiReply reply;
      const bool result = dev.SendScsi(b->request, &reply);
      const bool in = b->request.dir == platform::DataDir::In;
      return ScsiReplyToJson(reply, result, in ? b->data.data() : nullptr, in ? b->request.dataLength : 0);
    }
    case 'n': {
      auto b = BuildNvme(rq, &why);
      if (!b) return Refuse(EINVAL, why);
      platform::NvmeAdminReply reply;
      const bool result = dev.SendNvmeAdmin(b->request, &reply);
      // Unlike ATA and SCSI, the NVMe reply always gets the buffer and its full length, whatever
      // the direction.
      return NvmeReplyToJson(reply, result, b->data.data(), b->request.dataLength);
    }
    default:
      return Refuse(EINVAL, "\"via\" must name how the operation goes: ata12, ata16, bridge, bridge-probe or "
                            "sat-registers");
  }
}

}  // namespace df::helper
