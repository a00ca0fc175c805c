// Identity members of the drive object: IDENTIFY decoding, hidden areas, maker, bus, USB, controller.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "drives/DriveCore.h"
#include "drives/IdentifyText.h"
#include "drives/MakerDetect.h"
#include "platform/DeviceInfo.h"

namespace df {

class IdentityFacts : public virtual DriveCore {
 public:
  // ---- run when the drive is added, before the acquisition ----
  void GetAdapterInfo();
  void ReadUSBDescriptors();
  // Reads the configuration overlay and the native maximum address; false when the device cannot be opened.
  bool GetHiddenAreas();

  // ---- IDENTIFY ----
  bool IDENTIFY_IS_OK() const { return rec_.IDENTIFY_IS_OK != 0; }
  std::int16_t IDENTIFY_DEVICE_STRUCTURE(int Index) const;  // 0 outside 0..255
  std::int16_t Drive_IdentifyWord(int Word) const;          // 0 outside 0..255
  const std::string& Drive_VendorID() const { return rec_.Drive_VendorID; }
  const std::string& Drive_ProductID() const { return rec_.Drive_ProductID; }
  const std::string& Drive_Firmware() const { return rec_.Drive_Firmware; }
  std::string Drive_Serial() const;
  std::string Drive_Size(bool WithMode) const;
  std::string Drive_Size_28bit() const;
  std::string Drive_Size_48bit() const;
  double Drive_SizeInSectors() const;
  // The drive's size in bytes: from IDENTIFY, the NVMe namespace or the array; for a disk without
  // IDENTIFY data (virtio, many SCSI disks) the size the system gives. 0 when none is known.
  double Drive_SizeBytes() const;
  std::string ATA_Standard() const;
  std::string Drive_Transfer_Mode() const;
  std::string Transfer_Features() const;
  std::string Drive_Feature2() const;
  std::string Security_Features() const;
  std::string Drive_WWN() const;
  std::string Drive_Buffer() const;
  std::string Drive_NVCache() const;
  std::string Drive_RotationRate() const;
  std::string Drive_FormFactor() const;
  const std::string& Drive_PowerState() const { return rec_.Drive_PowerState; }
  bool Drive_FeatureTRIM() const;
  std::string Drives_Controller_AdapterMaximumTransferLength() const;

  // ---- hidden areas ----
  // Asks the drive again when the overlay has not been read (normally fails: the device is closed).
  bool DCO_IS_OK();
  std::int16_t DCO_STRUCTURE(int Index) const;  // 0 outside 0..255
  bool Drive_SupportHiddenArea() const;
  std::string Drive_HPA_Size_Info() const;
  std::string Drive_DCO_Size_Info() const;

  // ---- maker and bus ----
  int ManufactorCode() const { return Manufactor; }
  int MakerCodeValue() const { return MakerCode; }
  std::string Drive_Manufactor() const;
  std::string Drive_ManufactorController() const;
  bool Drive_SSDController() const { return Manufactor != MakerCode; }
  std::string Drive_ManufactorURL() const;
  bool Drive_IsSSD() const { return rec_.Drive_IsSSD != 0; }
  std::string Drive_BusType(int Long) const;
  std::string USB_Speed(int Long) const;
  bool Drive_IsUSBConnected() const { return rec_.Drive_IsUSBConnected != 0; }
  std::string Drive_USBManufacturer() const;
  const std::string& Drive_USBDeviceName() const { return rec_.Drive_USBDeviceName; }
  std::string Drive_USBCaseManufacturer() const;

  // ---- controller and adapter ----
  std::string Drives_Controller() const;
  std::string Drives_Controller_Version() const;
  std::string Drives_Controller_VendorID() const;
  std::string Drives_Controller_Vendor();  // sets VendorID_OK when a name is found
  std::string Drives_Controller_ChipID() const;
  std::string Drives_Controller_Chip();    // sets DeviceID_OK when a name is found
  // A snapshot file holds no controller: there is none to show.
  bool Drives_Controller_OK() const { return rec_.Drive_Type != kDriveTypeSnapshot; }
  std::string Drives_Channel() const;
  bool VendorID_OK() const { return vendorIdOk_; }
  bool DeviceID_OK() const { return deviceIdOk_; }
  std::string Adapter_Controller() const;
  std::string Adapter_Target() const;

 protected:
  // ---- acquisition steps (the drive object runs them in order) ----
  // Start values of the identity fields. The native maximum address read when the drive was added
  // is kept, so that the host protected area can be shown.
  void ResetIdentityData();
  // The storage descriptor of the disk; nothing when the platform has none for it.
  std::optional<platform::StorageDescriptor> QueryStorageDescriptor() const;
  // Keeps the adapter part (maximum transfer length) as AdapterDescriptor; false when not available.
  bool QueryAdapterDescriptor();
  // Identity strings still empty after IDENTIFY are taken from the storage descriptor.
  void FillStringsFromDescriptor();
  void ReadIdentify();
  void ReadPowerMode();
  void ReadSMARTStatus();
  void DetectManufacturer();
  void ReadDCOIdentify();
  bool ReadNativeMaxAddress();
  // CHECK POWER MODE, the one command that never spins a drive up; the returned sector count, or
  // nothing when no registers came back. Sets Drive_PowerState when it is known.
  std::optional<std::uint8_t> CheckPowerMode();
  // True when the drive answers standby (or was asleep) and the user did not ask to wake it: then
  // nothing else may be sent. Sets the sleeping flag.
  bool StaysAsleep();
  // Identity of a sleeping drive from what the system already holds (the kernel's cached IDENTIFY
  // words); the descriptor strings fill the rest.
  void ReadIdentityWithoutDrive();
  bool hiddenAreasSkipped_ = false;  // the drive slept when the hidden areas were to be read

 private:
  identify::Words Words() const { return identify::Words(rec_.IdentifyData); }
  std::optional<std::uint64_t> NativeSectorCount() const;

  bool vendorIdOk_ = false;
  bool deviceIdOk_ = false;
  platform::ControllerFacts controller_;  // from the device tree, when the drive was added
  std::optional<platform::UsbFacts> usb_;
  std::optional<platform::StorageDescriptor> descriptor_;  // as read by the last acquisition
  std::optional<std::uint64_t> nativeMax48_;  // full 48-bit native maximum address, when returned
};

}  // namespace df
