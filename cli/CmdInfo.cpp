// `info`: the disk information page as "Caption: value" rows; `props`: every property of a drive.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Props.h"
#include "partitions/PartitionPage.h"
#include "settings/SettingsReaders.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

namespace {

struct InfoOptions {
  std::string key;
};

// Section titles are rows without a value whose caption is one of these.
bool IsSection(const std::string& caption) {
  return caption == "Disk Information" || caption == "S.M.A.R.T." || caption == "Controller Information" ||
         caption == "Adapter Information";
}

}  // namespace

// The serial as the information page shows it while "Hide Serialnumber" (setting HS) is on: fewer
// than 3 characters all become bullets (U+2022), a longer one keeps its first 2 characters and
// shows a bullet for each further one. Characters, not bytes, are counted.
std::string MaskSerial(const std::string& serial) { return MaskSerialText(serial); }

// The information page of one drive in page order.
InfoRows IdentityInfoRows(clsDiskFacts& d, int trimOsSupport) {
  InfoRows rows;
  rows.emplace_back("Disk Information", "");
  InfoRows smartSection;
  const int type = d.Drive_Type();
  if (type == kDriveTypePhysical || type == kDriveTypeSnapshot) {
    if (d.Drive_IsUSBConnected()) {
      rows.emplace_back("Manufactor Drive", d.Drive_Manufactor());
      rows.emplace_back("Manufactor Case", d.Drive_USBCaseManufacturer());
      rows.emplace_back("Manufactor Controller", d.Drive_USBManufacturer());
    } else {
      rows.emplace_back("Manufactor", d.Drive_Manufactor());
      if (d.Drive_SSDController()) rows.emplace_back("Manufactor Controller", d.Drive_ManufactorController());
    }
    rows.emplace_back("Product ID", d.Drive_ProductID());
    if (d.Drive_IsUSBConnected()) rows.emplace_back("Product ID Controller", d.Drive_USBDeviceName());
    rows.emplace_back("World Wide Name", d.Drive_WWN());
    rows.emplace_back("Firmware", d.Drive_Firmware());
    rows.emplace_back("Serial", d.Drive_Serial());
    rows.emplace_back("BUS Type", d.Drive_BusType(1));

    // The S.M.A.R.T. rows: those of this section come before the "S.M.A.R.T." title, the rest
    // make their own section after this one.
    InfoRows smartRows = SmartInfoRows(d);
    auto split = std::find_if(smartRows.begin(), smartRows.end(),
                              [](const auto& r) { return r.first == "S.M.A.R.T." && r.second.empty(); });
    smartSection.assign(split, smartRows.end());

    if (d.IDENTIFY_IS_OK()) {
      rows.emplace_back("ATA Standard", d.ATA_Standard());
      rows.emplace_back("Transfer Mode and Version", d.Drive_Transfer_Mode());
      rows.emplace_back("Size", d.Drive_Size(true));
      rows.emplace_back("Buffer", d.Drive_Buffer());
      rows.emplace_back("NV Cache", d.Drive_NVCache());
      rows.emplace_back("Rotation Rate", d.Drive_RotationRate());
      rows.emplace_back("Formfactor", d.Drive_FormFactor());
      rows.emplace_back("Power Mode", d.Drive_PowerState());
      rows.insert(rows.end(), smartRows.begin(), split);
      rows.emplace_back("DCO", d.Drive_DCO_Size_Info());
      rows.emplace_back("HPA", d.Drive_HPA_Size_Info());
      rows.emplace_back("Features", d.Drive_Feature2());
      if (d.Drive_FeatureTRIM()) {
        rows.emplace_back("TRIM Support by Disk", "Yes");
        if (trimOsSupport == 1) rows.emplace_back("TRIM Support by OS", "Yes / Enabled");
        if (trimOsSupport == 0) rows.emplace_back("TRIM Support by OS", "Yes / Disabled");
      }
      rows.emplace_back("Security Features", d.Security_Features());
      rows.emplace_back("Acoustic Managment (AAM)", d.Drive_AAM_Info());
      rows.emplace_back("Power Managment (APM)", d.Drive_APM_Info());
    }
    for (auto& r : PartitionInfoRows(d)) rows.push_back(std::move(r));
  } else if (type == kDriveTypeRaid) {
    rows.emplace_back("Name", d.Drives_Caption());
    rows.emplace_back("Size", d.Drive_Size(true));
  }
  rows.insert(rows.end(), smartSection.begin(), smartSection.end());

  if (d.Drives_Controller_OK()) {
    rows.emplace_back("Controller Information", "");
    rows.emplace_back("Name", d.Drives_Controller());
    // The names are looked up first, so the flags below tell whether they were found.
    const std::string vendor = d.Drives_Controller_Vendor();
    const std::string chip = d.Drives_Controller_Chip();
    rows.emplace_back("Vendor", d.VendorID_OK() ? vendor : d.Drives_Controller_VendorID() + " (not in database)");
    rows.emplace_back("Device", d.DeviceID_OK() ? chip : d.Drives_Controller_ChipID() + " (not in database)");
    rows.emplace_back("Maximum Transfer Length", d.Drives_Controller_AdapterMaximumTransferLength());
    rows.emplace_back("Driver Version", d.Drives_Controller_Version());
    rows.emplace_back("Port", d.Drives_Channel());
  }
  const std::string adapter = d.Adapter_Controller();
  if (adapter != "unknown" && adapter != "non") {
    rows.emplace_back("Adapter Information", "");
    rows.emplace_back("Name", adapter);
    rows.emplace_back("Target", d.Adapter_Target());
  }
  return rows;
}

namespace {

int RunInfo(Context& ctx, const InfoOptions& o) {
  auto drive = ctx.Drive(o.key);
  if (!drive) return 1;
  auto rows = IdentityInfoRows(*drive, clsOperatingSystem::ForThisMachine().TRIM_OSSupport());
  if (ReadFlag(ctx.Settings(), "HS"))
    for (auto& [caption, value] : rows)
      if (caption == "Serial") value = MaskSerial(value);
  if (ctx.Opts().json) {
    auto arr = nlohmann::json::array();
    for (const auto& [caption, value] : rows) {
      if (value.empty() && IsSection(caption))
        arr.push_back({{"section", caption}});
      else
        arr.push_back({{"caption", caption}, {"value", value}});
    }
    ctx.Out() << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  bool first = true;
  for (const auto& [caption, value] : rows) {
    if (value.empty() && IsSection(caption)) {
      ctx.Out() << (first ? "" : "\n") << caption << "\n";
    } else {
      ctx.Out() << caption << ": " << value << "\n";
    }
    first = false;
  }
  return 0;
}

int RunProps(Context& ctx, const InfoOptions& o) {
  auto drive = ctx.Drive(o.key);
  if (!drive) return 1;
  nlohmann::json props = nlohmann::json::object();
  AddIdentityProps(*drive, props);
  AddSmartProps(*drive, props);
  AddPartitionProps(*drive, props);
  if (ctx.Opts().json) {
    ctx.Out() << props.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  for (const auto& [name, value] : props.items())
    ctx.Out() << name << " = "
              << (value.is_string() ? value.get<std::string>()
                                    : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
              << "\n";
  return 0;
}

}  // namespace

void RegisterInfoCommands(CLI::App& app, Action& run) {
  auto opts = std::make_shared<InfoOptions>();
  auto* info = app.add_subcommand("info", "Show the disk information page of a drive (default: the first)");
  info->add_option("KEY", opts->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)");
  info->callback([&run, opts] { run = [opts](Context& ctx) { return RunInfo(ctx, *opts); }; });
  auto* props = app.add_subcommand("props", "Print every property of a drive, keyed by its name");
  props->add_option("KEY", opts->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)");
  props->callback([&run, opts] { run = [opts](Context& ctx) { return RunProps(ctx, *opts); }; });
}

}  // namespace df::cli
