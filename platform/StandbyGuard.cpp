/*
 * Wraps a Platform's device and sector openers so that, while a caller-supplied predicate says the
 * drive is left asleep, the drive gets only the plain power-mode query and no sectors can be
 * opened. GuardedOpener hands out GuardedDevice wrappers around whatever the inner opener returns.
 * GuardedSectorOpener checks the predicate when a reader is opened and then returns the inner
 * reader itself. The predicate is asked afresh at each call, so a drive that counts as awake again
 * is served again without reopening anything.
 */
#include "platform/StandbyGuard.h"

#include "platform/Sectors.h"

namespace df::platform {

namespace {

class GuardedDevice final : public IDevice {
 public:
  GuardedDevice(std::unique_ptr<IDevice> inner, std::function<bool()> asleep)
      : inner_(std::move(inner)), asleep_(std::move(asleep)) {}

  bool SendAta(const AtaRequest& request, AtaReply* reply) override {
    // The power-mode query passes even while asleep, because it is what tells whether the drive
    // still sleeps. A refused request gets a reply reset to its defaults, so no field from an
    // earlier call survives next to the guard's errno and text.
    if (IsPowerModeQuery(request) || !Asleep()) return inner_->SendAta(request, reply);
    if (reply) {
      *reply = AtaReply{};
      reply->sysErrno = kAsleepErrno;
      reply->errorText = kAsleepNotRead;
    }
    return false;
  }
  bool SendScsi(const ScsiRequest& request, ScsiReply* reply) override {
    if (!Asleep()) return inner_->SendScsi(request, reply);
    if (reply) {
      *reply = ScsiReply{};
      reply->sysErrno = kAsleepErrno;
      reply->errorText = kAsleepNotRead;
    }
    return false;
  }
  // A refused read takes the same shape as a failed inner read: -1 with the guard's errno.
  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override {
    if (!Asleep()) return inner_->ReadSector(lba, buffer512, err);
    if (err) *err = kAsleepErrno;
    return -1;
  }
  // Sends the drive nothing: what the system already holds.
  bool KernelIdentify(std::array<std::uint8_t, 512>* out) override { return inner_->KernelIdentify(out); }
  bool SendNvmeAdmin(const NvmeAdminRequest& request, NvmeAdminReply* reply) override {
    if (!Asleep()) return inner_->SendNvmeAdmin(request, reply);
    if (reply) {
      *reply = NvmeAdminReply{};
      reply->sysErrno = kAsleepErrno;
      reply->errorText = kAsleepNotRead;
    }
    return false;
  }
  long NvmeNamespaceId() override { return inner_->NvmeNamespaceId(); }

 private:
  // With no predicate the drive never counts as asleep, and every call passes straight through.
  bool Asleep() const { return asleep_ && asleep_(); }
  std::unique_ptr<IDevice> inner_;
  std::function<bool()> asleep_;
};

class GuardedOpener final : public IDeviceOpener {
 public:
  GuardedOpener(std::shared_ptr<IDeviceOpener> inner, std::function<bool()> asleep)
      : inner_(std::move(inner)), asleep_(std::move(asleep)) {}
  // Opening the node sends the drive nothing; the commands on it are what the guard watches.
  std::unique_ptr<IDevice> Open(int driveNumber, int* err) override {
    // A failed inner open, or no inner opener, yields nullptr, which Wrap passes on unchanged;
    // *err stays as the inner opener set it.
    return Wrap(inner_ ? inner_->Open(driveNumber, err) : nullptr);
  }
  std::unique_ptr<IDevice> Open(const DiskEntry& disk, int* err, std::string* why) override {
    return Wrap(inner_ ? inner_->Open(disk, err, why) : nullptr);
  }

 private:
  std::unique_ptr<IDevice> Wrap(std::unique_ptr<IDevice> dev) {
    if (!dev) return dev;
    // Every wrapped device holds a copy of the same predicate, so all of them follow one drive's
    // state.
    return std::make_unique<GuardedDevice>(std::move(dev), asleep_);
  }
  std::shared_ptr<IDeviceOpener> inner_;
  std::function<bool()> asleep_;
};

class GuardedSectorOpener final : public ISectorOpener {
 public:
  GuardedSectorOpener(std::shared_ptr<ISectorOpener> inner, std::function<bool()> asleep)
      : inner_(std::move(inner)), asleep_(std::move(asleep)) {}
  std::unique_ptr<ISectorReader> OpenSectors(int driveNumber, int* err) override {
    // Checked only at open time: the reader returned is the inner one, and its later reads are not
    // checked again.
    if (asleep_ && asleep_()) {
      if (err) *err = kAsleepErrno;
      return nullptr;
    }
    return inner_->OpenSectors(driveNumber, err);
  }

 private:
  std::shared_ptr<ISectorOpener> inner_;
  std::function<bool()> asleep_;
};

}  // namespace

// Only the 28-bit, no-data, zero-length form counts. A 48-bit request with command E5h, or one
// that carries a buffer, is refused like any other command.
bool IsPowerModeQuery(const AtaRequest& request) {
  return request.regs.command == 0xE5 && request.dir == DataDir::None && request.dataLength == 0 &&
         !request.is48Bit;
}

std::shared_ptr<Platform> WithStandbyGuard(const std::shared_ptr<Platform>& platform,
                                           std::function<bool()> leftAsleep) {
  if (!platform) return nullptr;
  // A copy of the Platform value: members other than devices and sectors keep pointing at the same
  // objects, and the original platform stays unguarded.
  auto guarded = std::make_shared<Platform>(*platform);
  if (platform->devices) guarded->devices = std::make_shared<GuardedOpener>(platform->devices, leftAsleep);
  if (platform->sectors) guarded->sectors = std::make_shared<GuardedSectorOpener>(platform->sectors, leftAsleep);
  return guarded;
}

}  // namespace df::platform
