// The command trace: every ATA register set, SCSI command block and sector read sent to any device,
// real or simulated, as one JSON line per command. A decorator around each opened device writes
// the lines; the sink is held by the platform, so every drive object of a catalogue shares it.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Device.h"
#include "platform/Platform.h"
#include "platform/Sectors.h"

namespace df::platform {

// Where the trace lines go (one JSON object per call, without the line break). Sector reads may come
// from several threads; Emit writes one whole line at a time.
struct CommandTraceSink {
  std::function<void(const std::string& line)> write;
  void Emit(const std::string& line) {
    std::lock_guard lock(mu);
    if (write) write(line);
  }
  std::mutex mu;
};

// Wraps one opened device: forwards every call unchanged (the same arguments, the inner device's
// answer) and writes its line afterwards. Calls that send the drive nothing (the IDENTIFY data the
// system holds, the namespace of the node) pass through without a line. Every member of IDevice is
// overridden here, so tracing never changes what the program learns of a drive.
class TracingDevice final : public IDevice {
 public:
  TracingDevice(std::unique_ptr<IDevice> inner, std::shared_ptr<CommandTraceSink> sink, std::string driveKey,
                std::string devNode);
  bool SendAta(const AtaRequest& request, AtaReply* reply) override;
  bool SendScsi(const ScsiRequest& request, ScsiReply* reply) override;
  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override;
  bool KernelIdentify(std::array<std::uint8_t, 512>* out) override { return inner_->KernelIdentify(out); }
  bool SendNvmeAdmin(const NvmeAdminRequest& request, NvmeAdminReply* reply) override;
  long NvmeNamespaceId() override { return inner_->NvmeNamespaceId(); }

 private:
  void Write(const std::string& line);
  std::unique_ptr<IDevice> inner_;
  std::shared_ptr<CommandTraceSink> sink_;
  std::string key_, node_;
};

// Wraps the devices another opener opens; the device node of each number comes from the disk
// enumerator, asked once on the first open.
class TracingDeviceOpener final : public IDeviceOpener {
 public:
  TracingDeviceOpener(std::shared_ptr<IDeviceOpener> inner, std::shared_ptr<IDiskEnumerator> disks,
                      std::shared_ptr<CommandTraceSink> sink);
  std::unique_ptr<IDevice> Open(int driveNumber, int* err) override;
  std::unique_ptr<IDevice> Open(const DiskEntry& disk, int* err, std::string* why) override;

 private:
  std::unique_ptr<IDevice> Wrap(std::unique_ptr<IDevice> dev, int driveNumber, const std::string& node, int err);

  std::shared_ptr<IDeviceOpener> inner_;
  std::shared_ptr<IDiskEnumerator> disks_;
  std::shared_ptr<CommandTraceSink> sink_;
  std::map<int, std::string> nodes_;
  bool enumerated_ = false;
};

// Wraps the sector readers another opener opens: one line per read (byte offset and length), so the
// reads of partition tables, boot records and files show up as the commands do.
class TracingSectorOpener final : public ISectorOpener {
 public:
  TracingSectorOpener(std::shared_ptr<ISectorOpener> inner, std::shared_ptr<IDiskEnumerator> disks,
                      std::shared_ptr<CommandTraceSink> sink)
      : inner_(std::move(inner)), disks_(std::move(disks)), sink_(std::move(sink)) {}
  std::unique_ptr<ISectorReader> OpenSectors(int driveNumber, int* err) override;

 private:
  std::shared_ptr<ISectorOpener> inner_;
  std::shared_ptr<IDiskEnumerator> disks_;
  std::shared_ptr<CommandTraceSink> sink_;
  std::map<int, std::string> nodes_;
  bool enumerated_ = false;
};

// Turns tracing on for a platform: keeps the sink in it and wraps its device and sector openers.
void EnableCommandTrace(Platform& platform, std::shared_ptr<CommandTraceSink> sink);

// The JSON line of one ATA request and its reply (also used by tests).
std::string AtaTraceLine(const std::string& key, const std::string& node, const AtaRequest& rq, const AtaReply& rp,
                         bool ok);

}  // namespace df::platform
