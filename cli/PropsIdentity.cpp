// Identity properties of a drive as JSON: IDENTIFY texts, hidden areas, maker, bus, USB, controller.
#include <nlohmann/json.hpp>

#include "cli/Props.h"

namespace df::cli {

// Writes each identity value under the name of the member that gives it; where one member is read
// with two arguments, the argument is part of the key, e.g. "Drive_Size(True)" and
// "Drive_Size(False)". Existing keys in props are overwritten.
void AddIdentityProps(clsDiskFacts& d, nlohmann::json& props) {
  props["Drive_Number"] = d.Drive_Number();
  props["Drive_Type"] = d.Drive_Type();
  props["Drive_Bus"] = d.Drive_Bus();
  props["Drives_Caption"] = d.Drives_Caption();
  props["IDENTIFY_IS_OK"] = d.IDENTIFY_IS_OK();
  props["Drive_VendorID"] = d.Drive_VendorID();
  props["Drive_ProductID"] = d.Drive_ProductID();
  props["Drive_Firmware"] = d.Drive_Firmware();
  props["Drive_Serial"] = d.Drive_Serial();
  props["Drive_Size(True)"] = d.Drive_Size(true);
  props["Drive_Size(False)"] = d.Drive_Size(false);
  props["Drive_Size_28bit"] = d.Drive_Size_28bit();
  props["Drive_Size_48bit"] = d.Drive_Size_48bit();
  props["Drive_SizeInSectors"] = d.Drive_SizeInSectors();
  props["ATA_Standard"] = d.ATA_Standard();
  props["Drive_Transfer_Mode"] = d.Drive_Transfer_Mode();
  props["Transfer_Features"] = d.Transfer_Features();
  props["Drive_Feature2"] = d.Drive_Feature2();
  props["Security_Features"] = d.Security_Features();
  props["Drive_WWN"] = d.Drive_WWN();
  props["Drive_Buffer"] = d.Drive_Buffer();
  props["Drive_NVCache"] = d.Drive_NVCache();
  props["Drive_RotationRate"] = d.Drive_RotationRate();
  props["Drive_FormFactor"] = d.Drive_FormFactor();
  props["Drive_PowerState"] = d.Drive_PowerState();
  props["Drive_FeatureTRIM"] = d.Drive_FeatureTRIM();
  props["Drives_Controller_AdapterMaximumTransferLength"] = d.Drives_Controller_AdapterMaximumTransferLength();
  auto identify = nlohmann::json::array();
  auto dco = nlohmann::json::array();
  // Both tables are read at indices 0 to 255 in one loop, giving 256 entries each; the DCO array
  // is stored further down, beside DCO_IS_OK.
  for (int i = 0; i < 256; ++i) {
    identify.push_back(d.IDENTIFY_DEVICE_STRUCTURE(i));
    dco.push_back(d.DCO_STRUCTURE(i));
  }
  props["IDENTIFY_DEVICE_STRUCTURE"] = identify;

  // DCO_STRUCTURE is filled whatever DCO_IS_OK says, so a reader should check the flag before
  // trusting the array.
  props["DCO_IS_OK"] = d.DCO_IS_OK();
  props["DCO_STRUCTURE"] = dco;
  props["Drive_SupportHiddenArea"] = d.Drive_SupportHiddenArea();
  props["Drive_HPA_Size_Info"] = d.Drive_HPA_Size_Info();
  props["Drive_DCO_Size_Info"] = d.Drive_DCO_Size_Info();

  // The key "Manufactor" holds ManufactorCode(); the value of Drive_Manufactor() follows under its
  // own name.
  props["Manufactor"] = d.ManufactorCode();
  props["Drive_Manufactor"] = d.Drive_Manufactor();
  props["Drive_ManufactorController"] = d.Drive_ManufactorController();
  props["Drive_SSDController"] = d.Drive_SSDController();
  props["Drive_ManufactorURL"] = d.Drive_ManufactorURL();
  props["Drive_IsSSD"] = d.Drive_IsSSD();
  // Drive_BusType and USB_Speed are each stored for argument 0 and argument 1, under separate
  // keys.
  props["Drive_BusType(0)"] = d.Drive_BusType(0);
  props["Drive_BusType(1)"] = d.Drive_BusType(1);
  props["USB_Speed(0)"] = d.USB_Speed(0);
  props["USB_Speed(1)"] = d.USB_Speed(1);
  props["Drive_IsUSBConnected"] = d.Drive_IsUSBConnected();
  props["Drive_USBManufacturer"] = d.Drive_USBManufacturer();
  props["Drive_USBDeviceName"] = d.Drive_USBDeviceName();
  props["Drive_USBCaseManufacturer"] = d.Drive_USBCaseManufacturer();

  props["Drives_Controller"] = d.Drives_Controller();
  props["Drives_Controller_Version"] = d.Drives_Controller_Version();
  props["Drives_Controller_VendorID"] = d.Drives_Controller_VendorID();
  props["Drives_Controller_Vendor"] = d.Drives_Controller_Vendor();
  props["Drives_Controller_ChipID"] = d.Drives_Controller_ChipID();
  props["Drives_Controller_Chip"] = d.Drives_Controller_Chip();
  props["Drives_Controller_OK"] = d.Drives_Controller_OK();
  props["Drives_Channel"] = d.Drives_Channel();
  props["VendorID_OK"] = d.VendorID_OK();  // after the look-ups above
  props["DeviceID_OK"] = d.DeviceID_OK();
  props["Adapter_Controller"] = d.Adapter_Controller();
  props["Adapter_Target"] = d.Adapter_Target();
}

}  // namespace df::cli
