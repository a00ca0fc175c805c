/*
 * Turns one drive's facts into the rows of the information page. Build opens the "Disk
 * Information" section and takes one of three branches: ATA drives with IDENTIFY data, NVMe drives
 * whose controller data was read, and drives with neither. SmartRows supplies the S.M.A.R.T. rows,
 * which Build splits at the "S.M.A.R.T." title, so the status rows join the disk section and the
 * rest form their own section after the mount points. Controller and adapter sections follow when
 * the drive has them. The colour, italic and button fields of a row tell the drawing code how to
 * show its value.
 */
#include "app/InfoPage.h"

#include <fmt/format.h>

#include <algorithm>

#include "drives/TextHelpers.h"
#include "smart/NvmeHealthPage.h"
#include "smart/SmartRaw.h"

namespace df::infopage {

namespace {

const char* YesNo(bool b) { return b ? "Yes" : "No"; }

// A caption and value row with no colour, italics or button; callers set those on rows.back()
// afterwards.
Row Plain(std::string caption, std::string value) {
  Row r;
  r.caption = std::move(caption);
  r.value = std::move(value);
  return r;
}

Row Section(std::string caption) {
  Row r;
  r.section = true;
  r.caption = std::move(caption);
  return r;
}

}  // namespace

// The masking itself is MaskSerialText's; this keeps the page's own name for it.
std::string MaskSerial(const std::string& serial) { return MaskSerialText(serial); }

TextRows SmartRows(clsDiskFacts& d) {
  TextRows rows;
  // Without S.M.A.R.T. no row is returned, so Build's split finds nothing and no S.M.A.R.T.
  // section appears.
  if (!d.SMART_Available()) return rows;
  // Values of an attribute page that was not read are unavailable, not zero; for a drive left asleep
  // they say so.
  const bool known = d.SmartValuesKnown();
  const std::string notRead = d.NotReadText();
  // v replaces a value with the drive's not-read text whenever the attribute values are unknown.
  auto v = [known, &notRead](std::string text) { return known ? text : notRead; };
  // The capability block: not in a snapshot file.
  auto c = [&d, &v](std::string text) {
    // c wraps v: a drive without the capability block shows kNotHeld even when values are known,
    // and otherwise v decides.
    return d.SmartCapabilitiesHeld() ? v(std::move(text)) : std::string(clsDiskFacts::kNotHeld);
  };
  rows.emplace_back("S.M.A.R.T. Drive Status", d.SMART_DriveStatus());
  // Only a sleeping drive with unknown values gets the not-read text here; an awake drive shows
  // its temperature even when the values are unknown.
  rows.emplace_back("Temperature", known || !d.Drive_Sleeping() ? d.Temperature() : notRead);
  rows.emplace_back("Power On Time", d.RunTime());
  // NVMe drives return from this branch, so the ATA capability rows below are never built for
  // them.
  if (d.IsNvme()) {
    // NVMe: no performance figure; the section holds the health log's summary and the self-test.
    rows.emplace_back("S.M.A.R.T.", "");
    const auto page = nvmepage::Build(d);
    // An unread health log shows the unavailable text instead of a status.
    rows.emplace_back("Health Status", page.read ? page.status : std::string(clsDiskFacts::kUnavailable));
    for (const auto& r : nvmepage::SummaryRows(page)) rows.emplace_back(r.caption, r.value);
    const auto& c = d.Nvme().controller;
    // NVMe stores the number of error log entries zero-based, so a stored 63 shows as 64; the
    // value is widened to int before the addition.
    rows.emplace_back("Error Log Entries Held", std::to_string(static_cast<int>(c.errorLogEntries) + 1));
    // Without self-test support both self-test rows read "No" instead of a time.
    rows.emplace_back("Short self-test", c.SelfTestSupported() ? d.NvmeSelfTestTime(nvme::kSelfTestShort) : "No");
    rows.emplace_back("Extended self-test",
                      c.SelfTestSupported() ? d.NvmeSelfTestTime(nvme::kSelfTestExtended) : "No");
    rows.emplace_back("Selftest Execution Status", d.SMART_SC_SelftestExecutionStatus());
    return rows;
  }
  rows.emplace_back("Performance", v(smartraw::SingleText(d.Drive_Performance()) + " %"));
  // Without IDENTIFY data the list ends after the four status rows, with no "S.M.A.R.T." title;
  // Build then takes its size-only branch, which shows none of these rows.
  if (!d.IDENTIFY_IS_OK()) return rows;
  rows.emplace_back("S.M.A.R.T.", "");
  rows.emplace_back("Available", d.SMART_Info());
  rows.emplace_back("Error Logging", c(d.SMART_SC_ErrorLogging()));
  rows.emplace_back("Short self-test", c(d.SMART_SC_ShortSTTime()));
  rows.emplace_back("Extended self-test", c(d.SMART_SC_ExtendedSTTime()));
  rows.emplace_back("Selective self-test", c(d.SMART_SC_SelectiveSelfTest()));
  rows.emplace_back("Conveyance self-test", c(d.SMART_SC_ConveyanceTime()));
  rows.emplace_back("Offline data collection", c(d.SMART_SC_TotalTime()));
  // The auto-offline flag becomes text before c is applied, so the capability check still covers
  // it.
  rows.emplace_back("Auto Offline Data Collection", c(d.SMART_SC_AutoOfflineStatus() ? "Enabled" : "Disabled"));
  rows.emplace_back("Offline Data Collection Status", c(d.SMART_SC_OfflineCollectionStatus()));
  rows.emplace_back("Selftest Execution Status", c(d.SMART_SC_SelftestExecutionStatus()));
  rows.emplace_back("Supports Auto Save Timer", c(YesNo(d.SMART_SC_AutoSaveTimer())));
  rows.emplace_back("Saves data before entering power-saving mode", c(YesNo(d.SMART_SC_SaveData())));
  return rows;
}

Page Build(clsDiskFacts& d, int trimOsSupport, bool hideSerial) {
  Page page;
  auto& rows = page.rows;
  rows.push_back(Section("Disk Information"));
  std::vector<Row> smartSection;
  const int type = d.Drive_Type();
  if (type == kDriveTypePhysical || type == kDriveTypeSnapshot) {
    // The web button sits only on the manufacturer row, and only when a manufacturer URL is known.
    const Button web = d.Drive_ManufactorURL().empty() ? Button::None : Button::Web;
    // A USB drive shows three makers: the drive, the case and the bridge controller. Otherwise a
    // controller maker row appears only for drives flagged with an SSD controller.
    if (d.Drive_IsUSBConnected()) {
      rows.push_back(Plain("Manufactor Drive", d.Drive_Manufactor()));
      rows.back().button = web;
      rows.push_back(Plain("Manufactor Case", d.Drive_USBCaseManufacturer()));
      rows.push_back(Plain("Manufactor Controller", d.Drive_USBManufacturer()));
    } else {
      rows.push_back(Plain("Manufactor", d.Drive_Manufactor()));
      rows.back().button = web;
      if (d.Drive_SSDController()) rows.push_back(Plain("Manufactor Controller", d.Drive_ManufactorController()));
    }
    rows.push_back(Plain("Product ID", d.Drive_ProductID()));
    if (d.Drive_IsUSBConnected()) rows.push_back(Plain("Product ID Controller", d.Drive_USBDeviceName()));
    rows.push_back(Plain("World Wide Name", d.Drive_WWN()));
    rows.push_back(Plain("Firmware", d.Drive_Firmware()));
    const std::string serial = d.Drive_Serial();
    // Masking changes only the text; the serial flag lets the drawing code find this row again
    // when the setting flips.
    rows.push_back(Plain("Serial", hideSerial ? MaskSerial(serial) : serial));
    rows.back().serial = true;
    rows.push_back(Plain("BUS Type", d.Drive_BusType(1)));

    // The S.M.A.R.T. rows: those before the "S.M.A.R.T." title belong to this section, the rest
    // make their own section after it.
    const TextRows smartRows = SmartRows(d);
    // The split is the first row named "S.M.A.R.T." with an empty value, and it is the end when
    // SmartRows has no such row. For an NVMe drive, the status, temperature and power-on time rows
    // come before it and the health rows after it.
    const auto split = std::find_if(smartRows.begin(), smartRows.end(),
                                    [](const auto& r) { return r.first == "S.M.A.R.T." && r.second.empty(); });
    // The title row becomes a section row; the rows after it stay plain.
    for (auto it = split; it != smartRows.end(); ++it)
      smartSection.push_back(it == split ? Section(it->first) : Plain(it->first, it->second));

    if (d.IDENTIFY_IS_OK()) {
      rows.push_back(Plain("ATA Standard", d.ATA_Standard()));
      rows.push_back(Plain("Transfer Mode and Version", d.Drive_Transfer_Mode()));
      rows.push_back(Plain("Size", d.Drive_Size(true)));
      rows.push_back(Plain("Buffer", d.Drive_Buffer()));
      rows.push_back(Plain("NV Cache", d.Drive_NVCache()));
      rows.push_back(Plain("Rotation Rate", d.Drive_RotationRate()));
      rows.push_back(Plain("Formfactor", d.Drive_FormFactor()));
      rows.push_back(Plain("Power Mode", d.Drive_PowerState()));
      // The status rows sit between power mode and DCO; a temperature above kHotTemperature, e.g.
      // 51 against 50, is drawn red.
      for (auto it = smartRows.begin(); it != split; ++it) {
        rows.push_back(Plain(it->first, it->second));
        if (it->first == "Temperature" && d.Temperature_Only3() > kHotTemperature) rows.back().colour = kHot;
      }
      rows.push_back(Plain("DCO", d.Drive_DCO_Size_Info()));
      rows.push_back(Plain("HPA", d.Drive_HPA_Size_Info()));
      rows.push_back(Plain("Features", d.Drive_Feature2()));
      if (d.Drive_FeatureTRIM()) {
        rows.push_back(Plain("TRIM Support by Disk", "Yes"));
        // A trimOsSupport other than 1 or 0 adds no OS row, and neither TRIM row appears unless
        // the disk reports TRIM.
        if (trimOsSupport == 1) rows.push_back(Plain("TRIM Support by OS", "Yes / Enabled"));
        if (trimOsSupport == 0) rows.push_back(Plain("TRIM Support by OS", "Yes / Disabled"));
      }
      rows.push_back(Plain("Security Features", d.Security_Features()));
      rows.push_back(Plain("Acoustic Managment (AAM)", d.Drive_AAM_Info()));
      rows.push_back(Plain("Power Managment (APM)", d.Drive_APM_Info()));
    } else if (d.IsNvme() && d.Nvme().controllerRead) {
      const auto& n = d.Nvme();
      rows.push_back(Plain("NVMe Version", d.NVMe_Version()));
      rows.push_back(Plain("Size", d.Drive_Size(true)));
      // Identify Controller gives the largest namespace ID the controller takes, not how many exist.
      rows.push_back(Plain("Namespaces (maximum)",
                           n.namespaceId > 0
                               ? fmt::format("{} (this is namespace {})", d.NVMe_Namespaces(), n.namespaceId)
                               : fmt::format("{} (a controller node)", d.NVMe_Namespaces())));
      rows.push_back(Plain("LBA Formats", d.NVMe_LBAFormats()));
      rows.push_back(Plain("IEEE OUI", d.NVMe_IEEE_OUI()));
      rows.push_back(Plain("Controller ID", std::to_string(d.NVMe_ControllerID())));
      rows.push_back(Plain("PCI Vendor", d.NVMe_PCIVendor()));
      rows.push_back(Plain("Total Capacity", d.NVMe_Capacity()));
      rows.push_back(Plain("Temperature Thresholds", d.NVMe_TemperatureThresholds()));
      for (auto it = smartRows.begin(); it != split; ++it) {
        rows.push_back(Plain(it->first, it->second));
        // Here the red also needs Temperature_OK to answer true.
        if (it->first == "Temperature" && d.Temperature_OK() && d.Temperature_Only3() > kHotTemperature)
          rows.back().colour = kHot;
      }
      rows.push_back(Plain("Features", d.NVMe_Features()));
      // Dataset Management support is shown as TRIM support for NVMe.
      if (n.controller.DatasetManagement()) {
        rows.push_back(Plain("TRIM Support by Disk", "Yes"));
        if (trimOsSupport == 1) rows.push_back(Plain("TRIM Support by OS", "Yes / Enabled"));
        if (trimOsSupport == 0) rows.push_back(Plain("TRIM Support by OS", "Yes / Disabled"));
      }
    } else {
      // No IDENTIFY data (virtio, many SCSI disks): the size the system gives.
      rows.push_back(Plain("Size", d.Drive_Size(true)));
    }
    // The partitioning rows follow in all three branches for physical and snapshot drives.
    rows.push_back(Plain("Partitioning Scheme", d.Drive_Partitioning_Scheme()));
    // The disk signature only of a sector 0 that was read and holds an MBR.
    if (d.Drive_HasMBR()) rows.push_back(Plain("Disk ID (MBR)", d.Drive_DiskIDMBR()));
    // A superfloppy disk gets no boot loader row.
    if (!d.Drive_HasSuperfloppy()) rows.push_back(Plain("Bootloader", d.Drive_Bootloader()));
  } else if (type == kDriveTypeRaid) {
    // A RAID volume shows only its name and size; SmartRows is not called for it, so smartSection
    // stays empty.
    rows.push_back(Plain("Name", d.Drives_Caption()));
    rows.push_back(Plain("Size", d.Drive_Size(true)));
  }
  // The mount points of the drive's volumes close the disk information section.
  if (type == kDriveTypePhysical || type == kDriveTypeSnapshot || type == kDriveTypeRaid) {
    std::string mounts;
    // Mount points are joined with ", ", so the points a and b give "a, b".
    for (const auto& m : d.Record().DriveLetters) mounts += (mounts.empty() ? "" : ", ") + m;
    rows.push_back(Plain("Mount Points", mounts.empty() ? "none" : mounts));
  }
  // The S.M.A.R.T. section is inserted only now, so it always follows the mount points.
  rows.insert(rows.end(), smartSection.begin(), smartSection.end());

  if (d.Drives_Controller_OK()) {
    rows.push_back(Section("Controller Information"));
    rows.push_back(Plain("Name", d.Drives_Controller()));
    // The names are looked up first, so the flags below tell whether they were found.
    const std::string vendor = d.Drives_Controller_Vendor();
    const std::string chip = d.Drives_Controller_Chip();
    // When the vendor ID is not in the database, the raw ID is shown in italics with a search
    // button instead of a name; the device row below works the same way.
    if (d.VendorID_OK()) {
      rows.push_back(Plain("Vendor", vendor));
    } else {
      rows.push_back(Plain("Vendor", d.Drives_Controller_VendorID() + " (not in database)"));
      rows.back().italic = true;
      rows.back().button = Button::SearchVendor;
    }
    if (d.DeviceID_OK()) {
      rows.push_back(Plain("Device", chip));
    } else {
      rows.push_back(Plain("Device", d.Drives_Controller_ChipID() + " (not in database)"));
      rows.back().italic = true;
      rows.back().button = Button::SearchDevice;
    }
    rows.push_back(Plain("Maximum Transfer Length", d.Drives_Controller_AdapterMaximumTransferLength()));
    rows.push_back(Plain("Driver Version", d.Drives_Controller_Version()));
    rows.push_back(Plain("Port", d.Drives_Channel()));
  }
  const std::string adapter = d.Adapter_Controller();
  // The adapter section is left out when the adapter text is "unknown" or "non".
  if (adapter != "unknown" && adapter != "non") {
    rows.push_back(Section("Adapter Information"));
    rows.push_back(Plain("Name", adapter));
    rows.push_back(Plain("Target", d.Adapter_Target()));
  }
  return page;
}

}  // namespace df::infopage
