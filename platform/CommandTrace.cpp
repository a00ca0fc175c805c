/*
 * Records each command sent to a drive, and each sector read, as one compact JSON line.
 * TracingDevice and TracingSectorReader forward every call to the wrapped object first, then build
 * a line from the request, the reply and the result, and hand it to the shared sink, which
 * serialises writers. The two openers wrap whatever their inner opener returns. On their first
 * open they ask the disk enumerator once for the device node of each drive number.
 * EnableCommandTrace installs both openers on a Platform.
 */
#include "platform/CommandTrace.h"

#include <fmt/format.h>

#include <cstring>
#include <nlohmann/json.hpp>

namespace df::platform {

namespace {

using json = nlohmann::json;

// Gives at least two uppercase hex digits: 0x1F becomes "0x1F" and 0x5 becomes "0x05".
std::string Hex(unsigned v) { return fmt::format("0x{:02X}", v); }

const char* DirText(DataDir d) {
  switch (d) {
    case DataDir::In: return "in";
    case DataDir::Out: return "out";
    default: return "none";
  }
}

// Prints on a single line with no indentation. Invalid UTF-8 in strings such as errorText or
// device nodes is replaced rather than thrown on, so building a trace line never raises an
// exception for bad text.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Drive number 3 becomes the key "3D". Every line of that drive, including failed opens, carries
// this key.
std::string KeyOf(int number) { return std::to_string(number) + "D"; }

}  // namespace

// The HOB bytes appear only for 48-bit requests. In the result, the returned command register is
// reported as "status" and features as "error", following the meaning AtaRegs gives them on
// return. `ok` is the caller's overall answer, logged next to the reply's own flags.
std::string AtaTraceLine(const std::string& key, const std::string& node, const AtaRequest& rq, const AtaReply& rp,
                         bool ok) {
  const AtaRegs& r = rq.regs;
  json j = {{"drive", key},
            {"device", node},
            {"transport", rq.block == AtaBlock::Pt16 ? "ata-pass-through-16" : "ata-pass-through-12"},
            {"command", Hex(r.command)},
            {"features", Hex(r.features)},
            {"count", Hex(r.count)},
            {"lba_low", Hex(r.lbaLow)},
            {"lba_mid", Hex(r.lbaMid)},
            {"lba_high", Hex(r.lbaHigh)},
            {"device_reg", Hex(r.device)},
            {"lba48", rq.is48Bit},
            {"direction", DirText(rq.dir)},
            {"length", rq.dataLength}};
  if (rq.is48Bit) {
    j["hob_features"] = Hex(r.hobFeatures);
    j["hob_count"] = Hex(r.hobCount);
    j["hob_lba_low"] = Hex(r.hobLbaLow);
    j["hob_lba_mid"] = Hex(r.hobLbaMid);
    j["hob_lba_high"] = Hex(r.hobLbaHigh);
  }
  json res = {{"ok", ok}, {"request_ok", rp.requestOk}, {"ata_ok", rp.ataOk}, {"transferred", rp.transferred}};
  // Returned registers are logged only when the reply says they came back; otherwise these keys
  // are absent.
  if (rp.regsValid) {
    res["status"] = Hex(rp.regs.command);
    res["error"] = Hex(rp.regs.features);
    res["count"] = Hex(rp.regs.count);
    res["lba_low"] = Hex(rp.regs.lbaLow);
    res["lba_mid"] = Hex(rp.regs.lbaMid);
    res["lba_high"] = Hex(rp.regs.lbaHigh);
  }
  if (rp.sysErrno != 0) res["errno"] = rp.sysErrno;
  if (!rp.errorText.empty()) res["text"] = rp.errorText;
  j["result"] = res;
  return Dump(j);
}

TracingDevice::TracingDevice(std::unique_ptr<IDevice> inner, std::shared_ptr<CommandTraceSink> sink,
                             std::string driveKey, std::string devNode)
    : inner_(std::move(inner)), sink_(std::move(sink)), key_(std::move(driveKey)), node_(std::move(devNode)) {}

void TracingDevice::Write(const std::string& line) {
  if (sink_) sink_->Emit(line);
}

bool TracingDevice::SendAta(const AtaRequest& request, AtaReply* reply) {
  const bool ok = inner_->SendAta(request, reply);
  // The line is built after the inner call so the reply is already filled in. A null reply logs a
  // default AtaReply, so its fields show false and 0.
  Write(AtaTraceLine(key_, node_, request, reply ? *reply : AtaReply{}, ok));
  return ok;
}

bool TracingDevice::SendScsi(const ScsiRequest& request, ScsiReply* reply) {
  const bool ok = inner_->SendScsi(request, reply);
  const ScsiReply none;
  const ScsiReply* rp = reply ? reply : &none;
  std::string cdb;
  // Space-separated CDB bytes, at most 32: {0x12, 0x00, 0x00} gives "12 00 00". A null cdb gives
  // an empty string.
  for (int i = 0; request.cdb && i < request.cdbLength && i < 32; ++i)
    cdb += fmt::format("{}{:02X}", i ? " " : "", request.cdb[i]);
  json res = {{"ok", ok}, {"scsi_status", Hex(rp->status)}, {"transferred", rp->transferred}};
  if (rp->hostStatus) res["host_status"] = rp->hostStatus;
  if (rp->driverStatus) res["driver_status"] = rp->driverStatus;
  if (rp->sysErrno != 0) res["errno"] = rp->sysErrno;
  if (!rp->errorText.empty()) res["text"] = rp->errorText;
  json j = {{"drive", key_},
            {"device", node_},
            {"transport", "scsi"},
            {"command", request.cdb && request.cdbLength > 0 ? Hex(request.cdb[0]) : std::string()},
            {"cdb", cdb},
            {"direction", DirText(request.dir)},
            {"length", request.dataLength},
            {"result", res}};
  Write(Dump(j));
  return ok;
}

bool TracingDevice::SendNvmeAdmin(const NvmeAdminRequest& request, NvmeAdminReply* reply) {
  const bool ok = inner_->SendNvmeAdmin(request, reply);
  const NvmeAdminReply none;
  const NvmeAdminReply* rp = reply ? reply : &none;
  // Three hex digits cover the status field's bits 10:0: a status code type of 1 with code 0x02
  // prints as "0x102".
  json res = {{"ok", ok}, {"status", fmt::format("0x{:03X}", rp->status)}};
  if (rp->sysErrno != 0) res["errno"] = rp->sysErrno;
  if (!rp->errorText.empty()) res["text"] = rp->errorText;
  json j = {{"drive", key_},
            {"device", node_},
            {"transport", "nvme"},
            {"command", Hex(request.opcode)},
            {"nsid", request.nsid},
            {"cdw10", fmt::format("0x{:08X}", request.cdw10)},
            {"cdw11", fmt::format("0x{:08X}", request.cdw11)},
            {"direction", request.dataLength ? "in" : "none"},
            {"length", request.dataLength},
            {"result", res}};
  Write(Dump(j));
  return ok;
}

long TracingDevice::ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) {
  const long n = inner_->ReadSector(lba, buffer512, err);
  // With a null err pointer the errno is taken as 0.
  const int e = err ? *err : 0;
  // `ok` requires a full 512 bytes, so a short read logs ok false with its byte count. errno and
  // text are added only for n < 0.
  json res = {{"ok", n == 512}, {"transferred", n < 0 ? 0 : n}};
  if (n < 0) {
    res["errno"] = e;
    res["text"] = std::strerror(e);
  }
  json j = {{"drive", key_}, {"device", node_}, {"transport", "read"}, {"command", "read-sector"},
            {"lba", lba},    {"direction", "in"}, {"length", 512},      {"result", res}};
  Write(Dump(j));
  return n;
}

TracingDeviceOpener::TracingDeviceOpener(std::shared_ptr<IDeviceOpener> inner, std::shared_ptr<IDiskEnumerator> disks,
                                         std::shared_ptr<CommandTraceSink> sink)
    : inner_(std::move(inner)), disks_(std::move(disks)), sink_(std::move(sink)) {}

std::unique_ptr<IDevice> TracingDeviceOpener::Open(int driveNumber, int* err) {
  auto dev = inner_ ? inner_->Open(driveNumber, err) : nullptr;
  // Enumeration runs once, on the first open, even when that open failed. Disks that appear later
  // map to an empty node.
  if (!enumerated_ && disks_) {
    enumerated_ = true;
    for (const auto& d : disks_->EnumerateDisks()) nodes_[d.number] = d.devNode;
  }
  const auto it = nodes_.find(driveNumber);
  return Wrap(std::move(dev), driveNumber, it == nodes_.end() ? std::string() : it->second, err ? *err : 0);
}

std::unique_ptr<IDevice> TracingDeviceOpener::Open(const DiskEntry& disk, int* err, std::string* why) {
  // The local errno lets Wrap log the failure even when the caller passed a null err.
  int e = 0;
  auto dev = inner_ ? inner_->Open(disk, &e, why) : nullptr;
  if (err) *err = e;
  // The node comes straight from the DiskEntry, so this path never enumerates.
  return Wrap(std::move(dev), disk.number, disk.devNode, e);
}

std::unique_ptr<IDevice> TracingDeviceOpener::Wrap(std::unique_ptr<IDevice> dev, int driveNumber,
                                                   const std::string& node, int err) {
  // A failed open still writes a line, with transport "open", the errno and its text. The null
  // device is returned unchanged.
  if (!dev) {
    if (sink_) {
      sink_->Emit(Dump(json{{"drive", KeyOf(driveNumber)},
                             {"device", node},
                             {"transport", "open"},
                             {"command", "open"},
                             {"result", {{"ok", false}, {"errno", err}, {"text", std::strerror(err)}}}}));
    }
    return dev;
  }
  return std::make_unique<TracingDevice>(std::move(dev), sink_, KeyOf(driveNumber), node);
}

namespace {

// A sector reader whose reads each write a line.
class TracingSectorReader final : public ISectorReader {
 public:
  TracingSectorReader(std::unique_ptr<ISectorReader> inner, std::shared_ptr<CommandTraceSink> sink, int driveNumber,
                      std::string node)
      : inner_(std::move(inner)), sink_(std::move(sink)), key_(KeyOf(driveNumber)), node_(std::move(node)) {}
  // Any non-negative count is ok here, unlike ReadSector's 512-byte rule. errno and text are
  // logged only when the caller supplied err.
  long Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* err) override {
    const long got = inner_->Read(offset, buf, n, err);
    json res = {{"ok", got >= 0}, {"transferred", got < 0 ? 0 : got}};
    if (got < 0 && err) {
      res["errno"] = *err;
      res["text"] = std::strerror(*err);
    }
    if (sink_)
      sink_->Emit(Dump(json{{"drive", key_}, {"device", node_}, {"transport", "sectors"}, {"command", "read"},
                            {"offset", offset}, {"direction", "in"}, {"length", n}, {"result", res}}));
    return got;
  }
  // Geometry queries send nothing to the disk and write no line.
  std::uint32_t LogicalBlockSize() const override { return inner_->LogicalBlockSize(); }
  std::uint64_t SizeBytes() const override { return inner_->SizeBytes(); }

 private:
  std::unique_ptr<ISectorReader> inner_;
  std::shared_ptr<CommandTraceSink> sink_;
  std::string key_, node_;
};

}  // namespace

std::unique_ptr<ISectorReader> TracingSectorOpener::OpenSectors(int driveNumber, int* err) {
  auto r = inner_ ? inner_->OpenSectors(driveNumber, err) : nullptr;
  // A failed sector open writes no line and does not trigger enumeration.
  if (!r) return r;
  if (!enumerated_ && disks_) {
    enumerated_ = true;
    for (const auto& d : disks_->EnumerateDisks()) nodes_[d.number] = d.devNode;
  }
  const auto it = nodes_.find(driveNumber);
  return std::make_unique<TracingSectorReader>(std::move(r), sink_, driveNumber,
                                               it == nodes_.end() ? std::string() : it->second);
}

// Wraps the openers present at the time of the call. The sector opener is wrapped only when one
// exists, since it may be null. Each call adds another layer, so calling it twice writes every
// line twice.
void EnableCommandTrace(Platform& platform, std::shared_ptr<CommandTraceSink> sink) {
  platform.trace = sink;
  platform.devices = std::make_shared<TracingDeviceOpener>(platform.devices, platform.disks, sink);
  if (platform.sectors)
    platform.sectors = std::make_shared<TracingSectorOpener>(platform.sectors, platform.disks, std::move(sink));
}

}  // namespace df::platform
