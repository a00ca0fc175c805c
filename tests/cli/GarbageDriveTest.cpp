// Every property of the drive object, rendered for drives whose pages are garbage: nothing may throw
// or crash, and the output must stay valid JSON.
#include <gtest/gtest.h>

#include <random>

#include "cli/Props.h"

namespace df::cli {
namespace {

// Each byte field gets a uniform draw from 0..255. Flags combines two draws as its low and high
// byte.
SmartAttributeEntry RandomEntry(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  SmartAttributeEntry e;
  e.Id = static_cast<std::uint8_t>(byte(rng));
  e.Flags = static_cast<std::uint16_t>(byte(rng) | (byte(rng) << 8));
  e.Value = static_cast<std::uint8_t>(byte(rng));
  e.Worst = static_cast<std::uint8_t>(byte(rng));
  for (auto& r : e.Raw) r = static_cast<std::uint8_t>(byte(rng));
  e.Reserved = static_cast<std::uint8_t>(byte(rng));
  return e;
}

// Mode 0 zeroes IDENTIFY and leaves DCO random but not valid. Mode 1 sets every IDENTIFY and DCO
// word to 0xFFFF and maxes the attributes. Mode 2 uses random words with DCO marked valid.
void FillRandom(DriveRecord& rec, std::mt19937& rng, int mode) {
  std::uniform_int_distribution<int> word(0, 0xFFFF);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& w : rec.IdentifyData) w = static_cast<std::uint16_t>(mode == 0 ? 0 : mode == 1 ? 0xFFFF : word(rng));
  for (auto& w : rec.DcoData) w = static_cast<std::uint16_t>(mode == 1 ? 0xFFFF : word(rng));
  rec.IDENTIFY_IS_OK = kTrue16;
  rec.DCO_IS_OK = static_cast<std::int16_t>(mode == 2 ? kTrue16 : kFalse16);
  rec.NativeMaxOK = kTrue16;
  rec.NativeMaxAddress = static_cast<std::int32_t>(word(rng) << 16 | word(rng));
  // The ranges include -1, so negative codes are rendered as well as positive ones.
  rec.Drive_Bus = std::uniform_int_distribution<int>(-1, 300)(rng);
  rec.StorageBusType = std::uniform_int_distribution<int>(-1, 20)(rng);
  rec.BridgeType = std::uniform_int_distribution<int>(-1, 8)(rng);
  rec.Drive_IsSSD = static_cast<std::int16_t>(byte(rng) & 1 ? kTrue16 : kFalse16);
  for (auto& b : rec.AdapterDescriptor) b = static_cast<std::uint8_t>(byte(rng));
  for (auto& b : rec.USBConnectionInfo) b = static_cast<std::uint8_t>(byte(rng));
  for (auto& b : rec.USBHubInfo) b = static_cast<std::uint8_t>(byte(rng));
  std::string junk;
  // 40 random bytes, possibly with NUL and non-UTF-8 bytes. Product, vendor and firmware take 20,
  // 8 and 8 of them; the serial takes all 40.
  for (int i = 0; i < 40; ++i) junk += static_cast<char>(byte(rng));
  rec.Drive_ProductID = junk.substr(0, 20);
  rec.Drive_VendorID = junk.substr(20, 8);
  rec.Drive_Firmware = junk.substr(28, 8);
  rec.SerialNumber = junk;
  rec.ControllerDeviceID = "PCI\\VEN_" + junk.substr(0, 6);
  auto& s = rec.smart;
  s.SMART_Enabled = static_cast<std::int16_t>(byte(rng) & 1 ? kTrue16 : kFalse16);
  for (auto& a : s.SMART_Attributes) a = RandomEntry(rng);
  for (auto& a : s.SMART_PreviousAttributes) a = RandomEntry(rng);
  for (auto& t : s.SMART_Thresholds) {
    t.Id = static_cast<std::uint8_t>(byte(rng));
    t.Threshold = static_cast<std::uint8_t>(byte(rng));
  }
  for (auto& b : s.SMART_Capabilities) b = static_cast<std::uint8_t>(byte(rng));
  if (mode == 1) {
    for (auto& a : s.SMART_Attributes) {
      a.Value = a.Worst = 0xFF;
      a.Raw.fill(0xFF);  // raw values at their 48-bit maximum
    }
  }
}

TEST(GarbageDrive, EveryPropertyRendersWithoutThrowing) {
  // A fixed seed repeats the same 300 drives on every run, so a failing round can be reproduced.
  std::mt19937 rng(20261212);
  for (int round = 0; round < 300; ++round) {
    clsDiskFacts drive;
    auto& rec = drive.MutableRecord();
    rec.Drive_Type = kDriveTypeSnapshot;  // never sends a command
    rec.Drive_Number = 1000 + round;
    // Modes cycle with `round % 3`, and every fifth round also marks S.M.A.R.T. as not read.
    FillRandom(rec, rng, round % 3);
    drive.SMART_NotRead = round % 5 == 0;
    nlohmann::json props = nlohmann::json::object();
    ASSERT_NO_THROW({
      drive.EvaluateSMART();
      AddIdentityProps(drive, props);
      AddSmartProps(drive, props);
      (void)SmartInfoRows(drive);
    }) << "round " << round;
    std::string dumped;
    // The `replace` handler substitutes invalid UTF-8 in strings instead of throwing, as the
    // default strict handler would.
    ASSERT_NO_THROW(dumped = props.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << round;
    EXPECT_FALSE(dumped.empty());
    // These keys must be present for every drive, however garbled its pages are.
    EXPECT_TRUE(props.contains("Drive_Size(True)")) << round;
    EXPECT_TRUE(props.contains("attributes")) << round;
  }
}

}  // namespace
}  // namespace df::cli
