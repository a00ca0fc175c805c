// Helpers for the S.M.A.R.T. tests: attribute slots from readable parts, and a drive whose record
// and manufacturer code a test can set.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>

#include "smart/SmartFacts.h"
#include "smart/SmartRecord.h"

namespace df::test {

// Raw bytes are given Raw[0] first.
inline SmartAttributeEntry Attr(std::uint8_t id, std::uint8_t value, std::array<std::uint8_t, 6> raw = {},
                                std::uint16_t flags = 0, std::uint8_t worst = 0, std::uint8_t reserved = 0) {
  SmartAttributeEntry e;
  e.Id = id;
  e.Flags = flags;
  e.Value = value;
  e.Worst = worst;
  e.Raw = raw;
  e.Reserved = reserved;
  return e;
}

// A drive object with only the S.M.A.R.T. members; its record is filled by the test.
class SmartDrive : public SmartFacts {
 public:
  SmartDrive() {
    rec_.Drive_Type = kDriveTypePhysical;
    rec_.IdentifyData[82] = 0x0001;
  }
  void SetMaker(int code) { Manufactor = code; }
  // The record's attribute page counts as read (tests that fill the record themselves).
  void MarkPageRead() { PageWasRead(); }
  void SetSSD(bool ssd) { rec_.Drive_IsSSD = ssd ? kTrue16 : kFalse16; }
  // Puts the attributes into slots 1.. in order, with thresholds of the same slot.
  void SetSlots(std::initializer_list<SmartAttributeEntry> attrs, std::initializer_list<std::uint8_t> thresholds = {}) {
    rec_.smart.SMART_Attributes = {};
    rec_.smart.SMART_Thresholds = {};
    std::size_t i = 0;
    for (const auto& a : attrs) rec_.smart.SMART_Attributes[i++] = a;
    i = 0;
    for (auto t : thresholds) {
      rec_.smart.SMART_Thresholds[i].Id = rec_.smart.SMART_Attributes[i].Id;
      rec_.smart.SMART_Thresholds[i++].Threshold = t;
    }
    SMART_NotRead = false;
    PageWasRead();
  }
};

}  // namespace df::test
