// IDENTIFY reading and decoding, power mode, S.M.A.R.T. status and hidden areas of the drive object.
#include "drives/IdentityFacts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drives/Bytes.h"
#include "drives/DebugLog.h"
#include "drives/HiddenAreaText.h"
#include "drives/TextHelpers.h"
#include "platform/Device.h"

namespace df {

namespace {

constexpr const char* kDriveOk = kSmartStatusOk;
constexpr const char* kDriveNotOk = kSmartStatusNotOk;
constexpr const char* kStatusError = "Error Get Status";
// RETURN STATUS completed but its answer (LBA mid/high) did not come back: no verdict from it.
constexpr const char* kStatusUnknown =
    "unknown (no status registers returned; the verdict comes from the attributes and their thresholds)";
constexpr const char* kStatusSleeping = "sleeping (not read, so as not to wake the drive)";

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

void WordsFromBytes(std::span<const std::uint8_t> bytes, std::array<std::uint16_t, 256>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = le16(bytes, 2 * i);
}


}  // namespace

// ---------------------------------------------------------------- IDENTIFY words and strings

std::int16_t IdentityFacts::IDENTIFY_DEVICE_STRUCTURE(int Index) const {
  if (Index < 0 || Index > 255) return 0;
  return static_cast<std::int16_t>(rec_.IdentifyData[static_cast<std::size_t>(Index)]);
}

std::int16_t IdentityFacts::Drive_IdentifyWord(int Word) const { return IDENTIFY_DEVICE_STRUCTURE(Word); }

std::string IdentityFacts::Drive_Serial() const {
  const std::string& s = rec_.Drive_Bus == 7 ? rec_.USBSerialNumber : rec_.SerialNumber;
  return s.empty() ? "n/a" : s;
}

std::string IdentityFacts::Drive_Size(bool WithMode) const {
  if (rec_.nvme.isNvme) {
    // NVMe: namespace size × the LBA data size in use.
    if (rec_.Drive_LengthBytes <= 0) return "n/a";
    const std::string size = FormatSize(static_cast<double>(rec_.Drive_LengthBytes), false);
    const auto block = rec_.nvme.ns.BlockSize();
    return WithMode && block ? size + " (" + std::to_string(block) + "-byte blocks)" : size;
  }
  if (!IDENTIFY_IS_OK() && rec_.Drive_Bus != 8) {
    // No IDENTIFY data: the size the system gives, when it gives one.
    if (disk_.sizeBytes <= 0) return "n/a";
    return FormatSize(static_cast<double>(disk_.sizeBytes), false) + (WithMode ? " (as the system reports it)" : "");
  }
  return identify::SizeText(Words(), WithMode, rec_.Drive_Bus == 8, rec_.Drive_LengthBytes);
}
double IdentityFacts::Drive_SizeBytes() const {
  if (rec_.nvme.isNvme || rec_.Drive_Bus == 8) return static_cast<double>(std::max<std::int64_t>(rec_.Drive_LengthBytes, 0));
  if (IDENTIFY_IS_OK()) return Drive_SizeInSectors() * 512.0;
  return static_cast<double>(std::max<std::int64_t>(disk_.sizeBytes, 0));
}
std::string IdentityFacts::Drive_Size_28bit() const { return identify::Size28Text(Words()); }
std::string IdentityFacts::Drive_Size_48bit() const { return identify::Size48Text(Words()); }
double IdentityFacts::Drive_SizeInSectors() const { return identify::SizeInSectors(Words()); }
std::string IdentityFacts::ATA_Standard() const { return identify::AtaStandard(Words()); }
std::string IdentityFacts::Drive_Transfer_Mode() const { return identify::TransferMode(Words()); }
std::string IdentityFacts::Transfer_Features() const { return identify::TransferFeatures(Words()); }
std::string IdentityFacts::Drive_Feature2() const { return identify::Feature2(Words()); }
std::string IdentityFacts::Security_Features() const { return identify::SecurityFeatures(Words()); }
std::string IdentityFacts::Drive_WWN() const {
  if (rec_.nvme.isNvme) {
    // NVMe namespaces carry an IEEE EUI-64 instead of a World Wide Name.
    const std::string eui = rec_.nvme.ns.Eui64Text();
    return eui.empty() ? "n/a" : "EUI-64 " + eui;
  }
  return identify::Wwn(Words());
}
std::string IdentityFacts::Drive_Buffer() const { return identify::Buffer(Words()); }
std::string IdentityFacts::Drive_NVCache() const { return identify::NvCache(Words()); }
std::string IdentityFacts::Drive_RotationRate() const { return identify::RotationRate(Words()); }
std::string IdentityFacts::Drive_FormFactor() const { return identify::FormFactor(Words()); }
bool IdentityFacts::Drive_FeatureTRIM() const { return identify::FeatureTrim(Words()); }

std::string IdentityFacts::Drives_Controller_AdapterMaximumTransferLength() const {
  return FormatSize(static_cast<double>(le32(rec_.AdapterDescriptor, 8)), false);
}

// ---------------------------------------------------------------- hidden areas

std::optional<std::uint64_t> IdentityFacts::NativeSectorCount() const {
  if (!rec_.NativeMaxOK) return std::nullopt;
  if (nativeMax48_) return *nativeMax48_ + 1;
  return hidden::NativeCountFromAddress(rec_.NativeMaxAddress);
}

bool IdentityFacts::DCO_IS_OK() {
  // Asking again only makes sense on an open device; on a closed one the command fails anyway.
  if (!rec_.DCO_IS_OK && HandleIsOpen()) ReadDCOIdentify();
  return rec_.DCO_IS_OK != 0;
}

std::int16_t IdentityFacts::DCO_STRUCTURE(int Index) const {
  if (Index < 0 || Index > 255) return 0;
  return static_cast<std::int16_t>(rec_.DcoData[static_cast<std::size_t>(Index)]);
}

bool IdentityFacts::Drive_SupportHiddenArea() const { return hidden::SupportsHiddenArea(Words()); }

std::string IdentityFacts::Drive_HPA_Size_Info() const {
  return hidden::HpaText(Words(), IDENTIFY_IS_OK(), NativeSectorCount());
}

std::string IdentityFacts::Drive_DCO_Size_Info() const {
  const identify::Words dco(rec_.DcoData);
  return hidden::DcoText(Words(), IDENTIFY_IS_OK(), rec_.DCO_IS_OK ? std::optional<identify::Words>(dco) : std::nullopt, NativeSectorCount());
}

bool IdentityFacts::GetHiddenAreas() {
  // An NVMe namespace has no configuration overlay and no native maximum address: nothing is sent.
  if (disk_.busType == platform::kNvmeBusType) return true;
  if (!OpenDriveHandle()) return false;
  hiddenAreasSkipped_ = false;
  if (StaysAsleep()) {
    // DEVICE CONFIGURATION IDENTIFY and READ NATIVE MAX would spin the drive up; they wait until the
    // drive is read with the user's consent.
    hiddenAreasSkipped_ = true;
    CloseDriveHandle();
    return true;
  }
  ReadDCOIdentify();
  ReadNativeMaxAddress();
  CloseDriveHandle();
  return true;
}

std::optional<std::uint8_t> IdentityFacts::CheckPowerMode() {
  if (rec_.Drive_Type != kDriveTypePhysical) return std::nullopt;
  if (!CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0)) return std::nullopt;
  const auto& r = AtaTaskFile(false);
  if (!r.valid) return std::nullopt;
  rec_.Drive_PowerState = identify::PowerModeText(r.SectorCount);
  return r.SectorCount;
}

bool IdentityFacts::StaysAsleep() {
  sleeping_ = false;
  if (rec_.Drive_Type != kDriveTypePhysical || mayWake_) return false;
  const auto mode = CheckPowerMode();
  // 00h and 01h: standby (a drive in sleep comes back from the reset the kernel gives it in standby).
  sleeping_ = mode && (*mode == 0x00 || *mode == 0x01);
  if (sleeping_) DebugLog("Drive is in standby; nothing more is sent to it");
  return sleeping_;
}

void IdentityFacts::ReadIdentityWithoutDrive() {
  rec_.smart.SMART_DriveStatus = kStatusSleeping;
  rec_.IDENTIFY_IS_OK = kFalse16;
  std::array<std::uint8_t, 512> id{};
  if (Device() == nullptr || !Device()->KernelIdentify(&id) || AllZero(id)) return;
  WordsFromBytes(id, rec_.IdentifyData);
  rec_.IDENTIFY_IS_OK = kTrue16;
  const auto strings = identify::Strings(Words());
  rec_.SerialNumber = strings.serial;
  rec_.Drive_Firmware = strings.firmware;
  rec_.Drive_ProductID = strings.product;
  rec_.Drive_Bus = identify::InterfaceCode(Words(), rec_.Drive_Bus);
}

void IdentityFacts::ReadDCOIdentify() {
  if (rec_.Drive_Number >= kMaxPhysicalDrives) return;
  rec_.DcoData.fill(0);
  rec_.DCO_IS_OK = kFalse16;
  if (CallDriveATAPassThrough(0xC2, 0xB1, 0, 0, 512, 0, 0, false, 0)) {
    WordsFromBytes(AtaData(false), rec_.DcoData);
    rec_.DCO_IS_OK = kTrue16;
  }
}

bool IdentityFacts::ReadNativeMaxAddress() {
  nativeMax48_.reset();
  const bool ok = CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40);
  rec_.NativeMaxOK = ok ? kTrue16 : kFalse16;
  if (ok) {
    // The record keeps bits 0-31; the full address comes from the returned registers when they
    // agree with it, so drives above 2^32 sectors still get a true figure.
    const auto& r = AtaTaskFile(true);
    if (r.valid) {
      const std::uint64_t full = (static_cast<std::uint64_t>(r.PrevLbaHigh) << 40) |
                                 (static_cast<std::uint64_t>(r.PrevLbaMid) << 32) |
                                 (static_cast<std::uint64_t>(r.PrevLbaLow) << 24) |
                                 (static_cast<std::uint64_t>(r.LbaHigh) << 16) |
                                 (static_cast<std::uint64_t>(r.LbaMid) << 8) | r.LbaLow;
      if (static_cast<std::uint32_t>(full) == static_cast<std::uint32_t>(rec_.NativeMaxAddress)) nativeMax48_ = full;
    }
  }
  const double reported = Drive_SizeInSectors();
  DebugLog(fmt::format("{:.0f} {} {:.0f}", reported, rec_.NativeMaxAddress,
                       reported - static_cast<double>(rec_.NativeMaxAddress)));
  return ok;
}

// ---------------------------------------------------------------- acquisition steps

void IdentityFacts::ResetIdentityData() {
  Manufactor = 0;
  rec_.IdentifyFailure.clear();
  vendorIdOk_ = false;
  deviceIdOk_ = false;
  rec_.smart.SMART_DriveStatus = "unknown";
  rec_.smart.PowerOnUnit = 3;
  rec_.smart.PowerOnFactor = 1.0;
  rec_.smart.TemperatureFactor = 1.0f;
  rec_.StorageBusType = 0;
  rec_.AdapterInfoOK = kFalse16;
  descriptor_.reset();
}

std::optional<platform::StorageDescriptor> IdentityFacts::QueryStorageDescriptor() const {
  if (!platform_ || !platform_->info || rec_.Drive_InstanceID.empty()) return std::nullopt;
  return platform_->info->Storage(rec_.Drive_InstanceID);
}

bool IdentityFacts::QueryAdapterDescriptor() {
  descriptor_ = QueryStorageDescriptor();
  if (!descriptor_) return false;
  rec_.AdapterDescriptor.fill(0);
  auto put32 = [this](std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) rec_.AdapterDescriptor[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 32);  // version
  put32(4, 32);  // size
  put32(8, descriptor_->maxTransferLength);
  return true;
}

void IdentityFacts::FillStringsFromDescriptor() {
  if (!descriptor_) return;
  if (rec_.Drive_ProductID.empty()) rec_.Drive_ProductID = TrimSpaces(descriptor_->product);
  if (rec_.Drive_Firmware.empty()) rec_.Drive_Firmware = TrimSpaces(descriptor_->revision);
  if (rec_.Drive_VendorID.empty()) rec_.Drive_VendorID = TrimSpaces(descriptor_->vendor);
  if (rec_.SerialNumber.empty()) rec_.SerialNumber = TrimSpaces(descriptor_->serial);
}

void IdentityFacts::ReadIdentify() {
  if (rec_.Drive_Number >= kMaxPhysicalDrives && rec_.Drive_Number < kFirstSnapshotNumber) return;
  rec_.IDENTIFY_IS_OK = kFalse16;
  rec_.IdentifyFailure.clear();
  rec_.InquiryOK = kFalse16;
  rec_.BridgeType = 0;
  rec_.BridgeDevice = 0;
  const bool snapshot = rec_.Drive_Type == kDriveTypeSnapshot;
  if (!snapshot) rec_.IdentifyData.fill(0);

  if (rec_.Drive_Bus == 1) {
    if (InquirySCSI()) {
      rec_.InquiryOK = kTrue16;
      rec_.smart.SMART_Enabled = kTrue16;
    }
    return;
  }

  if (!snapshot) {
    // An answer of nothing but zero bytes is no IDENTIFY data (a transfer the layer below reported as
    // complete although nothing arrived).
    const bool pt12Sent = CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512);
    const bool pt12Empty = pt12Sent && AllZero(SmartData());
    const bool viaPt12 = pt12Sent && !pt12Empty;
    int requestErrno = pt12Sent ? 0 : LastRequestErrno();
    // Translation layers that refuse ATA PASS-THROUGH (12) often take the (16) block.
    bool pt16Empty = false;
    bool viaPt16 = false;
    if (!viaPt12 && requestErrno == EINVAL) {
      const bool pt16Sent = CallDriveATAPassThrough(0, 0xEC, 0, 0, 512, 1, 0, false, 0);
      pt16Empty = pt16Sent && AllZero(AtaData(false));
      viaPt16 = pt16Sent && !pt16Empty;
      requestErrno = pt16Sent ? 0 : LastRequestErrno();
    }
    if (viaPt12) {
      WordsFromBytes(SmartData(), rec_.IdentifyData);
    } else if (viaPt16) {
      WordsFromBytes(AtaData(false), rec_.IdentifyData);
    } else {
      bool found = false;
      // The vendor bridge command blocks go only to a disk on a USB or SCSI transport.
      auto bridgeBus = [](int bus) { return bus == 7 || bus == 1; };
      const bool mayBeBridged = bridgeBus(rec_.StorageBusType) || rec_.Drive_Bus == 7 ||
                                bridgeBus(KeptDisk().busType) || rec_.Drive_IsUSBConnected != kFalse16;
      for (int method = 1; method <= 6 && !found && mayBeBridged; ++method)
        for (std::uint8_t dev : {std::uint8_t{0xA0}, std::uint8_t{0xB0}})
          if (IdentifyOverBridge(method, dev)) {
            found = true;
            break;
          }
      if (!found || AllZero(ScsiData())) {
        rec_.BridgeType = 0;
        // Nothing came back although the command was sent: the drive's state is unknown, not "no
        // S.M.A.R.T.". A path that is gone (a helper that ended, a device removed) says so on every
        // bus. A disk on an ATA or SATA port must answer IDENTIFY DEVICE, so there an I/O error, a
        // timeout or an empty transfer is no answer either. Elsewhere (USB and SCSI bridges, virtual
        // disks, card readers) errors and empty transfers are how a device says it takes no ATA
        // command; a layer that does not take the request at all (no pass-through, no rights) has
        // answered too. Behind a bridge the vendor blocks tried last speak for the transport.
        const bool ataPort = !mayBeBridged && (rec_.Drive_Bus == 3 || rec_.Drive_Bus == 11);
        const int e = mayBeBridged ? LastRequestErrno() : requestErrno;
        if (NoPathErrno(e) || (ataPort && (e == EIO || e == ETIMEDOUT || e == EINTR)))
          rec_.IdentifyFailure =
              fmt::format("IDENTIFY DEVICE brought nothing back ({}, errno {})", std::strerror(e), e);
        else if (ataPort && (pt12Empty || pt16Empty))
          rec_.IdentifyFailure = "IDENTIFY DEVICE brought nothing back (an empty transfer)";
        return;
      }
      WordsFromBytes(ScsiData(), rec_.IdentifyData);
    }
  }

  rec_.IDENTIFY_IS_OK = kTrue16;
  const auto strings = identify::Strings(Words());
  rec_.SerialNumber = strings.serial;
  rec_.Drive_Firmware = strings.firmware;
  rec_.Drive_ProductID = strings.product;
  rec_.Drive_Bus = identify::InterfaceCode(Words(), rec_.Drive_Bus);
}

void IdentityFacts::ReadPowerMode() {
  rec_.Drive_PowerState = "unknown";
  if (rec_.Drive_Type == kDriveTypeSnapshot) return;
  if (rec_.BridgeType != 0) {
    // Only a bridge that returns the registers (SAT, with CK_COND) tells the mode; otherwise "unknown".
    if (CallDriveSCSIThrough(0, 0xE5, 0, 0, 8, 1, 0) && ScsiTaskFile().valid)
      rec_.Drive_PowerState = identify::PowerModeText(ScsiTaskFile().SectorCount);
    return;
  }
  if (CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0)) {
    const auto& r = AtaTaskFile(false);
    if (r.valid) rec_.Drive_PowerState = identify::PowerModeText(r.SectorCount);
  }
}

void IdentityFacts::ReadSMARTStatus() {
  if (rec_.Drive_Type == kDriveTypeSnapshot) return;
  auto& status = rec_.smart.SMART_DriveStatus;
  if (rec_.BridgeType != 0) {
    if (!CallDriveSCSIThrough(0xDA, 0xB0, 0x4F, 0xC2, 8, 1, 0)) {
      status = kStatusError;
      return;
    }
    // The answer is in the registers the bridge returns; the command block as sent says nothing.
    const auto& r = ScsiTaskFile();
    if (!r.valid) {
      status = kStatusUnknown;
      return;
    }
    rec_.smart.SMART_ReturnedStatus = r.Status;
    status = (r.LbaMid == 0x4F && r.LbaHigh == 0xC2) ? kDriveOk : kDriveNotOk;
    return;
  }
  if (!CallDriveSMART(0xDA, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 1, 1, 8)) {
    status = kStatusError;
    return;
  }
  if (!SmartRegistersValid()) {
    status = kStatusUnknown;
    return;
  }
  const auto out = SmartOutput();
  rec_.smart.SMART_ReturnedStatus = u8(out, 22);
  status = (u8(out, 19) == 0x4F && u8(out, 20) == 0xC2) ? kDriveOk : kDriveNotOk;
}

void IdentityFacts::DetectManufacturer() {
  maker::MakerInput in;
  in.product = rec_.Drive_ProductID;
  in.vendor = rec_.Drive_VendorID;
  in.firmware = rec_.Drive_Firmware;
  in.rotationWord = rec_.IdentifyData[217];
  for (std::size_t i = 0; i < in.ids.size(); ++i) in.ids[i] = rec_.smart.SMART_Attributes[i].Id;
  const auto r = maker::DetectManufacturer(in, Manufactor);
  Manufactor = r.manufactor;
  MakerCode = r.makerCode;
  rec_.Drive_IsSSD = r.isSSD ? kTrue16 : kFalse16;
  if (r.powerOnUnit) rec_.smart.PowerOnUnit = static_cast<std::int16_t>(*r.powerOnUnit);
  if (r.temperatureFactor) rec_.smart.TemperatureFactor = *r.temperatureFactor;
  if (r.powerOnFactor) rec_.smart.PowerOnFactor = *r.powerOnFactor;
}

}  // namespace df
