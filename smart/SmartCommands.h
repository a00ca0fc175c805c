// Register sets of the S.M.A.R.T. and SET FEATURES commands this program sends.
#pragma once
#include <cstdint>
#include <optional>

#include "drives/DriveCore.h"

namespace df::smartcmd {

inline constexpr std::uint8_t kSmartCommand = 0xB0;
inline constexpr std::uint8_t kSmartLbaMid = 0x4F;
inline constexpr std::uint8_t kSmartLbaHigh = 0xC2;
inline constexpr std::uint8_t kSetFeatures = 0xEF;

inline constexpr std::uint8_t kReadData = 0xD0;
inline constexpr std::uint8_t kReadThresholds = 0xD1;
inline constexpr std::uint8_t kAutosave = 0xD2;
inline constexpr std::uint8_t kExecuteOffline = 0xD4;
inline constexpr std::uint8_t kEnableOperations = 0xD8;
inline constexpr std::uint8_t kDisableOperations = 0xD9;
inline constexpr std::uint8_t kReturnStatus = 0xDA;
inline constexpr std::uint8_t kAutoOffline = 0xDB;

constexpr AtaCommand Smart(std::uint8_t features, std::uint8_t count = 0, std::uint8_t lbaLow = 0,
                           std::int32_t length = 0) {
  AtaCommand c;
  c.Features = features;
  c.Command = kSmartCommand;
  c.SectorCountReg = count;
  c.LbaLow = lbaLow;
  c.LbaMid = kSmartLbaMid;
  c.LbaHigh = kSmartLbaHigh;
  c.DataLength = length;
  return c;
}

// READ DATA / READ ATTRIBUTE THRESHOLDS: one 512-byte sector in.
constexpr AtaCommand ReadPage(std::uint8_t features) { return Smart(features, 1, 1, 512); }
constexpr AtaCommand SwitchSmart(bool on) { return Smart(on ? kEnableOperations : kDisableOperations); }
constexpr AtaCommand SwitchAutoOffline(bool on) { return Smart(kAutoOffline, on ? 0xF8 : 0x00); }
constexpr AtaCommand SwitchAutosave(bool on) { return Smart(kAutosave, on ? 0xF1 : 0x00); }

// EXECUTE OFF-LINE IMMEDIATE for self-test code 16 (short), 17 (extended) or 127 (abort).
constexpr std::optional<AtaCommand> SelfTest(int code) {
  switch (code) {
    case 16: return Smart(kExecuteOffline, 0, 0x01);
    case 17: return Smart(kExecuteOffline, 0, 0x02);
    case 127: return Smart(kExecuteOffline, 0, 0x7F);
    default: return std::nullopt;
  }
}

// Valid levels: APM 1..254, AAM 128..254 (the others are reserved or vendor specific).
constexpr bool ApmLevelValid(int level) { return level >= 1 && level <= 254; }
constexpr bool AamLevelValid(int level) { return level >= 128 && level <= 254; }

// SET FEATURES: APM enable 05h with the level / disable 85h; AAM enable 42h with the level / disable C2h.
constexpr AtaCommand SetApm(bool on, std::uint8_t level) {
  AtaCommand c;
  c.Command = kSetFeatures;
  c.Features = on ? 0x05 : 0x85;
  c.SectorCountReg = on ? level : 0;
  return c;
}
constexpr AtaCommand SetAam(bool on, std::uint8_t level) {
  AtaCommand c;
  c.Command = kSetFeatures;
  c.Features = on ? 0x42 : 0xC2;
  c.SectorCountReg = on ? level : 0;
  return c;
}

}  // namespace df::smartcmd
