/*
 * Turns one drive's refresh tick into a DriveMetrics record that both Prometheus renderings read.
 * MetricsOf copies the identity and state fields first. When the drive answered, it adds the
 * numbers: the SMART verdict, ATA counters picked from the raw attribute values by id, every
 * attribute with smartctl's name, and the NVMe health log. The helpers translate attribute ids and
 * flag bits into smartctl's spellings. The vector overloads apply this to each tick in order, and
 * one of them also stamps the same temperature limit on every drive.
 */
#include "monitoring/Metrics.h"

#include <array>
#include <utility>

namespace df::monitoring {

namespace {

// smartctl's default attribute names (the names it prints for a drive without an entry of its own).
constexpr std::pair<int, const char*> kSmartctlNames[] = {
    {1, "Raw_Read_Error_Rate"},      {2, "Throughput_Performance"},   {3, "Spin_Up_Time"},
    {4, "Start_Stop_Count"},         {5, "Reallocated_Sector_Ct"},    {6, "Read_Channel_Margin"},
    {7, "Seek_Error_Rate"},          {8, "Seek_Time_Performance"},    {9, "Power_On_Hours"},
    {10, "Spin_Retry_Count"},        {11, "Calibration_Retry_Count"}, {12, "Power_Cycle_Count"},
    {13, "Read_Soft_Error_Rate"},    {22, "Helium_Level"},            {23, "Helium_Condition_Lower"},
    {24, "Helium_Condition_Upper"},  {175, "Program_Fail_Count_Chip"}, {176, "Erase_Fail_Count_Chip"},
    {177, "Wear_Leveling_Count"},    {178, "Used_Rsvd_Blk_Cnt_Chip"}, {179, "Used_Rsvd_Blk_Cnt_Tot"},
    {180, "Unused_Rsvd_Blk_Cnt_Tot"}, {181, "Program_Fail_Cnt_Total"}, {182, "Erase_Fail_Count_Total"},
    {183, "Runtime_Bad_Block"},      {184, "End-to-End_Error"},       {187, "Reported_Uncorrect"},
    {188, "Command_Timeout"},        {189, "High_Fly_Writes"},        {190, "Airflow_Temperature_Cel"},
    {191, "G-Sense_Error_Rate"},     {192, "Power-Off_Retract_Count"}, {193, "Load_Cycle_Count"},
    {194, "Temperature_Celsius"},    {195, "Hardware_ECC_Recovered"}, {196, "Reallocated_Event_Count"},
    {197, "Current_Pending_Sector"}, {198, "Offline_Uncorrectable"},  {199, "UDMA_CRC_Error_Count"},
    {200, "Multi_Zone_Error_Rate"},  {201, "Soft_Read_Error_Rate"},   {202, "Data_Address_Mark_Errs"},
    {203, "Run_Out_Cancel"},         {204, "Soft_ECC_Correction"},    {205, "Thermal_Asperity_Rate"},
    {206, "Flying_Height"},          {207, "Spin_High_Current"},      {208, "Spin_Buzz"},
    {209, "Offline_Seek_Performnce"}, {220, "Disk_Shift"},            {221, "G-Sense_Error_Rate"},
    {222, "Loaded_Hours"},           {223, "Load_Retry_Count"},       {224, "Load_Friction"},
    {225, "Load_Cycle_Count"},       {226, "Load-in_Time"},           {227, "Torq-amp_Count"},
    {228, "Power-off_Retract_Count"}, {230, "Head_Amplitude"},        {231, "Temperature_Celsius"},
    {232, "Available_Reservd_Space"}, {233, "Media_Wearout_Indicator"}, {240, "Head_Flying_Hours"},
    {241, "Total_LBAs_Written"},     {242, "Total_LBAs_Read"},        {250, "Read_Error_Retry_Rate"},
    {254, "Free_Fall_Sensor"},
};

// The flag bits smartctl names, in its letter order.
constexpr std::array<std::pair<char, const char*>, 6> kFlagNames{{{'P', "prefailure"},
                                                                   {'O', "updated_online"},
                                                                   {'S', "performance"},
                                                                   {'R', "error_rate"},
                                                                   {'C', "event_count"},
                                                                   {'K', "auto_keep"}}};

// Returns the raw value of the first attribute with this id, or nothing when the drive reports no
// such attribute (for example an NVMe drive, which has no ATA attributes).
std::optional<double> RawOf(const DriveReading& r, int id) {
  for (const auto& a : r.attributes)
    if (a.id == id) return a.raw;
  return std::nullopt;
}

}  // namespace

// Keeps what follows the last slash: "/dev/nvme0n1" gives "nvme0n1". A name without a slash is
// returned whole, and a trailing slash gives an empty name.
std::string KernelDeviceName(const std::string& devNode) {
  const auto slash = devNode.find_last_of('/');
  return slash == std::string::npos ? devNode : devNode.substr(slash + 1);
}

// Linear search of the table, and the first entry with the id wins. Ids that are not in the table
// share the one fallback name.
const char* SmartctlAttributeName(int id) {
  for (const auto& [i, name] : kSmartctlNames)
    if (i == id) return name;
  return "Unknown_Attribute";
}

// Bit i of flags selects letter i of kFlagNames, so flags 3 gives "PO----". Bits above the sixth
// are ignored, and the result always has six characters.
std::string SmartctlFlagsShort(int flags) {
  std::string s;
  for (std::size_t bit = 0; bit < kFlagNames.size(); ++bit) s += (flags >> bit) & 1 ? kFlagNames[bit].first : '-';
  return s;
}

// Joins the names of the set bits with commas, in bit order. Flags 5 gives
// "prefailure,performance", and flags 0 gives an empty string.
std::string SmartctlFlagsLong(int flags) {
  std::string s;
  for (std::size_t bit = 0; bit < kFlagNames.size(); ++bit)
    if ((flags >> bit) & 1) s += (s.empty() ? "" : ",") + std::string(kFlagNames[bit].second);
  return s;
}

DriveMetrics MetricsOf(const DriveTick& tick) {
  const auto& r = tick.reading;
  DriveMetrics m;
  m.device = KernelDeviceName(r.device);
  m.serial = r.serial;
  m.wwn = r.wwn;
  m.model = r.product;
  m.firmware = r.firmware;
  m.interfaceName = r.interfaceName;
  m.protocol = r.protocol;
  // A sleeping tick still counts as readOk, because its values are the ones kept from before the
  // sleep. Only Failed clears readOk.
  m.sleeping = tick.state == TickState::Sleeping;
  m.readOk = tick.state != TickState::Failed;
  m.smartAvailable = r.smartAvailable;
  m.powerState = r.powerState;
  // A capacity of 0 is treated as unknown and left unset, so no capacity series is written for it.
  if (r.capacityBytes > 0) m.capacityBytes = r.capacityBytes;
  if (r.rotationRpm) m.rotationRpm = *r.rotationRpm;
  // A drive that did not answer exports no values: the last ones read are not its state now.
  m.valuesKnown = r.valuesKnown && m.readOk;
  // From here on only identity and state are filled in. A failed or unknown read returns with all
  // the numeric optionals empty and no attributes.
  if (!m.valuesKnown) return m;
  m.smartStatus = r.smartStatus;
  // rfind with position 0 is a prefix test. A status that starts with neither phrase leaves
  // smartPassed unset, so no smartctl status series is written.
  if (r.smartStatus.rfind("Drive is OK", 0) == 0) m.smartPassed = true;
  else if (r.smartStatus.rfind("Drive is not OK", 0) == 0) m.smartPassed = false;
  // The percentage becomes a ratio: 87 gives 0.87.
  if (r.healthPercent) m.healthRatio = *r.healthPercent / 100.0;
  m.verdict = r.verdict;
  if (r.temperatureC) m.temperatureC = *r.temperatureC;
  m.powerOnSeconds = r.powerOnSeconds;
  // The ATA power cycle count (attribute 12). For an NVMe drive this value is replaced below by
  // the count from the health log.
  m.powerCycles = RawOf(r, 12);
  m.reallocated = RawOf(r, 5);
  m.pending = RawOf(r, 197);
  m.uncorrectable = RawOf(r, 198);
  m.selfTestFailed = r.selfTestFailed;
  for (const auto& a : r.attributes)
    m.attributes.push_back({a.id, a.name, SmartctlAttributeName(a.id), a.flags, static_cast<double>(a.value),
                            static_cast<double>(a.worst), static_cast<double>(a.threshold), a.raw});
  if (const auto& h = r.nvmeHealth) {
    NvmeMetrics n;
    n.percentageUsed = h->percentageUsed;
    n.availableSpare = h->availableSpare;
    n.spareThreshold = h->spareThreshold;
    n.criticalWarning = h->criticalWarning;
    n.mediaErrors = h->mediaErrors.ToDouble();
    n.errorLogEntries = h->errorLogEntries.ToDouble();
    // The data unit count is multiplied by kDataUnitBytes before it is converted to double, so the
    // product is formed in the counter's own type.
    n.bytesRead = h->dataUnitsRead.Times(nvme::kDataUnitBytes).ToDouble();
    n.bytesWritten = h->dataUnitsWritten.Times(nvme::kDataUnitBytes).ToDouble();
    n.unsafeShutdowns = h->unsafeShutdowns.ToDouble();
    m.powerCycles = h->powerCycles.ToDouble();
    m.nvme = n;
  }
  return m;
}

// One DriveMetrics for each tick, in the same order as the ticks.
std::vector<DriveMetrics> MetricsOf(const std::vector<DriveTick>& ticks) {
  std::vector<DriveMetrics> out;
  out.reserve(ticks.size());
  for (const auto& t : ticks) out.push_back(MetricsOf(t));
  return out;
}

// Every drive gets the same limit, so temperatureLimitC is set even on drives whose temperature is
// unknown. The renderer writes the limit only next to a known temperature.
std::vector<DriveMetrics> MetricsOf(const std::vector<DriveTick>& ticks, int temperatureLimitC) {
  auto out = MetricsOf(ticks);
  for (auto& m : out) m.temperatureLimitC = temperatureLimitC;
  return out;
}

}  // namespace df::monitoring
