/*
 * Simulates an ATA drive from a fixture: it answers pass-through commands (identify, SMART, log
 * reads and writes, device configuration, native max address, set features, power mode) and serves
 * sector reads from an optional image file. Execute is the entry for commands. It first advances
 * any background self-test on the shared SimClock, applies power-state changes and spins the drive
 * up for commands other than power ones, then hands over to Dispatch. The drive keeps working
 * copies of the identify page and the logs, which SET FEATURES, SMART enable and disable,
 * self-test completion and WRITE LOG change. The fixture's SMART data stays as loaded, and live
 * state is overlaid on each read.
 */
#include "platform/sim/SimDrive.h"

#include <algorithm>
#include <cmath>

namespace df::sim {

using platform::DataDir;

namespace {

// Makes the 512 bytes sum to zero modulo 256. If the first 511 bytes sum to 0x37, byte 511 becomes
// 0xC9; a sum of 0 gives 0 because 0x100 is truncated.
void Checksum(std::uint8_t* page) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + page[i]);
  page[511] = static_cast<std::uint8_t>(0x100 - sum);
}

// Logs that only one feature set reaches (ACS): the rest are listed in both directories.
bool SmartOnly(int a) { return a == 0x01 || a == 0x02 || a == 0x06; }
bool GplOnly(int a) {
  return a == 0x03 || a == 0x07 || (a >= 0x10 && a <= 0x15) || a == 0x19 || (a >= 0x20 && a <= 0x25);
}

constexpr std::uint8_t kStatusOk = 0x50;     // DRDY | DSC
constexpr std::uint8_t kStatusError = 0x51;  // DRDY | DSC | ERR
// Error-register abort bit. Abort returns it in the features field, which carries the error
// register on return.
constexpr std::uint8_t kAbrt = 0x04;

}  // namespace

SimAtaDrive::SimAtaDrive(DriveFixture fixture, std::shared_ptr<SimClock> clock)
    : fx_(std::move(fixture)), clock_(std::move(clock)) {
  // A missing clock is replaced by a default-constructed one, so clock_ is set from here on.
  if (!clock_) clock_ = std::make_shared<SimClock>();
  // An identify shorter than 512 bytes is copied only as far as it goes.
  std::copy_n(fx_.identify.begin(), std::min<std::size_t>(512, fx_.identify.size()), identify_.begin());
  logs_ = fx_.logs;
  powerMode_ = fx_.powerMode;
  const bool smartSupported = (Word(82) & 1) != 0;
  // SMART counts as enabled only with SMART data present, the supported bit (word 82 bit 0) and
  // the enabled bit (word 85 bit 0).
  smartEnabled_ = !fx_.smartData.empty() && smartSupported && (Word(85) & 1) != 0;
  if (!fx_.smartData.empty()) {
    // Byte 362 bit 7 holds the automatic off-line state and byte 363 the self-test execution
    // status. Both become live state that SmartDataPage writes back over the fixture bytes.
    autoOffline_ = (fx_.smartData[362] & 0x80) != 0;
    selfTestStatus_ = fx_.smartData[363];
  }
  if (!fx_.imagePath.empty()) image_.open(fx_.imagePath, std::ios::binary);
  // Snapshot of the identify page as first seen, before any SET FEATURES changes.
  attachIdentify_ = IdentifyPage();
}

// Returns true only for a real change out of standby, which Execute reports as spunUp; powerMode_
// 0xFF means active.
bool SimAtaDrive::SpinUp() {
  if (!InStandby()) return false;
  asleep_ = false;
  powerMode_ = 0xFF;
  ++spinUps_;
  return true;
}

// Identify words are little-endian: word w occupies bytes 2w and 2w+1.
void SimAtaDrive::SetWord(int w, std::uint16_t v) {
  identify_[2 * w] = static_cast<std::uint8_t>(v);
  identify_[2 * w + 1] = static_cast<std::uint8_t>(v >> 8);
}

void SimAtaDrive::SetBit(int w, int bit, bool on) {
  std::uint16_t v = Word(w);
  v = on ? static_cast<std::uint16_t>(v | (1u << bit)) : static_cast<std::uint16_t>(v & ~(1u << bit));
  SetWord(w, v);
}

std::array<std::uint8_t, 512> SimAtaDrive::IdentifyPage() const {
  std::array<std::uint8_t, 512> p = identify_;
  // The checksum byte is recomputed only when byte 510 carries the 0xA5 signature. Pages changed
  // by SetBit therefore keep a valid checksum, and unsigned pages are left as stored.
  if (p[510] == 0xA5) Checksum(p.data());
  return p;
}

std::uint64_t SimAtaDrive::NativeMax() const {
  if (fx_.nativeMax) return *fx_.nativeMax;
  std::uint64_t s48 = 0;
  // Words 100-103 form the 48-bit sector count, with word 103 highest, and words 60-61 the 28-bit
  // count. Word 83 bit 10 (48-bit addressing) chooses between them.
  for (int w = 103; w >= 100; --w) s48 = (s48 << 16) | Word(w);
  std::uint64_t s28 = (static_cast<std::uint64_t>(Word(61)) << 16) | Word(60);
  std::uint64_t n = ((Word(83) >> 10) & 1) ? s48 : s28;
  // Converts a count to the highest address: words 60/61 of 0x0000/0x0010 give 0x100000 sectors
  // and a native max of 0xFFFFF. An empty drive gives 0.
  return n ? n - 1 : 0;
}

std::uint16_t SimAtaDrive::PowerOnHours() const {
  std::uint32_t hours = 0;
  if (!fx_.smartData.empty()) {
    // Scans the 30 attribute slots of 12 bytes from byte 2 for ID 9, and takes raw bytes 5-8 as
    // hours.
    for (int slot = 0; slot < 30; ++slot) {
      const std::uint8_t* e = fx_.smartData.data() + 2 + slot * 12;
      if (e[0] == 9) {
        hours = static_cast<std::uint32_t>(e[5] | (e[6] << 8) | (e[7] << 16) | (e[8] << 24));
        break;
      }
    }
  }
  // Adds the simulated time, so 1000 stored hours after 7200 simulated seconds read as 1002. The
  // result is cut to 16 bits for the log descriptors.
  hours += static_cast<std::uint32_t>(clock_->seconds / 3600.0);
  return static_cast<std::uint16_t>(hours);
}

bool SimAtaDrive::SelfTestRunning() {
  Tick();
  return testRunning_;
}

// Advances a background self-test. Once its duration has passed it completes with status 0;
// otherwise the low nibble reports the remaining tenths, kept between 1 and 9.
void SimAtaDrive::Tick() {
  if (!testRunning_) return;
  const double elapsed = clock_->seconds - testStart_;
  if (elapsed >= testDuration_) {
    FinishSelfTest(0x00);
    return;
  }
  // For a 120 s test with 30 s elapsed, 90/120*10 = 7.5 is rounded up to 8, giving status 0xF8.
  int remaining = static_cast<int>(std::ceil((testDuration_ - elapsed) / testDuration_ * 10.0));
  remaining = std::clamp(remaining, 1, 9);
  selfTestStatus_ = static_cast<std::uint8_t>(0xF0 | remaining);
}

void SimAtaDrive::FinishSelfTest(std::uint8_t status) {
  testRunning_ = false;
  selfTestStatus_ = status;
  const std::uint16_t hours = PowerOnHours();
  // S.M.A.R.T. self-test log (06h): 21 descriptors of 24 bytes from byte 2, index at byte 508.
  if (auto it = logs_.find(0x06); it != logs_.end() && it->second.size() >= 512) {
    std::uint8_t* p = it->second.data();
    // A zero revision is set to 1, so a page that started blank reads as a log.
    if (p[0] == 0 && p[1] == 0) p[0] = 1;
    int idx = p[508];
    // The index names the last written descriptor. The next one follows it, wrapping after 21 back
    // to 1, and an index of 0 also starts at 1.
    idx = idx >= 21 || idx < 0 ? 1 : idx + 1;
    std::uint8_t* d = p + 2 + (idx - 1) * 24;
    std::fill(d, d + 24, 0);
    d[0] = testCode_;
    d[1] = status;
    d[2] = static_cast<std::uint8_t>(hours);
    d[3] = static_cast<std::uint8_t>(hours >> 8);
    // For statuses 3 to 8 in the high nibble, the failing-LBA bytes are set to all ones.
    if ((status >> 4) >= 3 && (status >> 4) <= 8) std::fill(d + 5, d + 9, 0xFF);
    p[508] = static_cast<std::uint8_t>(idx);
    Checksum(p);
  }
  // Extended self-test log (07h): 19 descriptors of 26 bytes from byte 4 per page, index at bytes 2-3.
  if (auto it = logs_.find(0x07); it != logs_.end() && it->second.size() >= 512) {
    std::vector<std::uint8_t>& v = it->second;
    // The extended log may span several pages, and its index in bytes 2-3 of page 0 counts
    // descriptors across all of them: index 19 moves to 20, which is page 1, slot 0.
    const int pages = static_cast<int>(v.size() / 512);
    const int total = pages * 19;
    int idx = v[2] | (v[3] << 8);
    idx = idx >= total || idx < 0 ? 1 : idx + 1;
    const int page = (idx - 1) / 19, slot = (idx - 1) % 19;
    std::uint8_t* p = v.data() + page * 512;
    std::uint8_t* d = p + 4 + slot * 26;
    std::fill(d, d + 26, 0);
    d[0] = testCode_;
    d[1] = status;
    d[2] = static_cast<std::uint8_t>(hours);
    d[3] = static_cast<std::uint8_t>(hours >> 8);
    if (v[0] == 0) v[0] = 1;
    v[2] = static_cast<std::uint8_t>(idx);
    v[3] = static_cast<std::uint8_t>(idx >> 8);
    Checksum(p);
    // Page 0 holds the index and revision, so its checksum is also redone when the descriptor
    // landed on another page.
    if (page != 0) Checksum(v.data());
  }
}

std::optional<std::array<std::uint8_t, 512>> SimAtaDrive::SmartDataPage() {
  // Empty unless the fixture has at least 512 bytes of SMART data. Tick runs first so that the
  // self-test status byte is current.
  if (fx_.smartData.size() < 512) return std::nullopt;
  Tick();
  std::array<std::uint8_t, 512> p{};
  std::copy_n(fx_.smartData.begin(), 512, p.begin());
  p[362] = static_cast<std::uint8_t>((p[362] & 0x7F) | (autoOffline_ ? 0x80 : 0));
  p[363] = selfTestStatus_;
  Checksum(p.data());
  return p;
}

// Echoes the input registers with status 0x50 in the command field and a clear error field.
AtaOut SimAtaDrive::Ok(const AtaIn& in) const {
  AtaOut o;
  o.regs = in.regs;
  o.regs.features = 0;
  o.regs.command = kStatusOk;
  return o;
}

AtaOut SimAtaDrive::Abort(const AtaIn& in) const {
  AtaOut o;
  o.error = true;
  o.regs = in.regs;
  o.regs.features = kAbrt;
  o.regs.command = kStatusError;
  return o;
}

// Any read wakes the drive. Reads starting past the end return 0, and those near it are shortened
// to the sector count. The buffer is zeroed first so bytes the image lacks read as zero, and
// clear() resets end-of-file flags left by an earlier short read.
long SimAtaDrive::Read(std::uint8_t* buf, std::size_t n, std::int64_t offset) {
  SpinUp();
  const std::int64_t size = static_cast<std::int64_t>(fx_.sectors) * 512;
  if (offset < 0 || offset >= size) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size - offset));
  std::fill(buf, buf + count, 0);
  if (image_.is_open()) {
    image_.clear();
    image_.seekg(offset);
    image_.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(count));
  }
  return static_cast<long>(count);
}

std::vector<std::uint8_t> SimAtaDrive::LogPages(int address) {
  Tick();
  // Log E1h comes from the SCT temperature history only after the SCT command has set
  // sctTablePending_; a stored E1h log takes precedence.
  if (address == 0xE1 && !logs_.count(0xE1)) {
    if (sctTablePending_ && fx_.sctTempHistory.size() == 512) return fx_.sctTempHistory;
    return {};
  }
  auto it = logs_.find(address);
  return it == logs_.end() ? std::vector<std::uint8_t>{} : it->second;
}

std::vector<std::uint8_t> SimAtaDrive::Directory(bool gpl) const {
  // A stored log 0 is returned as its first page; otherwise the directory is built from the logs
  // present.
  if (auto it = logs_.find(0); it != logs_.end()) return {it->second.begin(), it->second.begin() + 512};
  std::vector<std::uint8_t> d(512, 0);
  d[0] = 1;
  auto put = [&](int a, std::size_t pages) {
    // Each entry is the page count of address a, little-endian in bytes 2a and 2a+1.
    d[2 * a] = static_cast<std::uint8_t>(pages);
    d[2 * a + 1] = static_cast<std::uint8_t>(pages >> 8);
  };
  for (const auto& [a, v] : logs_) {
    if (a == 0) continue;
    // The GPL directory omits SMART-only logs, and the SMART directory omits GPL-only ones.
    if (gpl ? SmartOnly(a) : GplOnly(a)) continue;
    put(a, v.size() / 512);
  }
  if (fx_.sctTempHistory.size() == 512 && !logs_.count(0xE1)) put(0xE1, 1);
  return d;
}

bool SimAtaDrive::InDirectory(int address, bool gpl) const {
  auto d = Directory(gpl);
  return (d[2 * address] | d[2 * address + 1]) != 0;
}

AtaOut SimAtaDrive::Execute(const AtaIn& in) {
  Tick();
  const auto& r = in.regs;
  // Power: a drive in sleep is reset first and wakes into standby.
  if (asleep_) {
    asleep_ = false;
    powerMode_ = 0x00;
  }
  bool spunUp = false;
  switch (r.command) {
    case 0xE5:  // CHECK POWER MODE
      break;
    // Standby and sleep commands answer here, without reaching Dispatch and without spinning the
    // drive up.
    case 0xE0: case 0xE2: {  // STANDBY IMMEDIATE, STANDBY
      powerMode_ = 0x00;
      return Ok(in);
    }
    case 0xE6: {  // SLEEP
      AtaOut o = Ok(in);
      asleep_ = true;
      powerMode_ = 0x00;
      return o;
    }
    default:
      // Only commands other than the power ones spin up the drive.
      spunUp = SpinUp();
      break;
  }
  AtaOut o = Dispatch(in);
  o.spunUp = spunUp;
  return o;
}

AtaOut SimAtaDrive::Dispatch(const AtaIn& in) {
  const auto& r = in.regs;
  switch (r.command) {
    case 0xEC: {  // IDENTIFY DEVICE
      AtaOut o = Ok(in);
      auto p = IdentifyPage();
      o.data.assign(p.begin(), p.end());
      return o;
    }
    case 0xE5: {  // CHECK POWER MODE
      AtaOut o = Ok(in);
      o.regs.count = powerMode_;
      return o;
    }
    case 0xB0:
      return Smart(in);
    case 0x2F: {  // READ LOG EXT
      // Needs a 48-bit command and the GPL feature set (word 84 bit 5). Count and starting page
      // are 16-bit values split across the low and HOB registers.
      if (!in.ext48 || !((Word(84) >> 5) & 1)) return Abort(in);
      const std::size_t count = r.count | (static_cast<std::size_t>(r.hobCount) << 8);
      const std::size_t first = r.lbaMid | (static_cast<std::size_t>(r.hobLbaMid) << 8);
      return ReadLog(in, r.lbaLow, first, count, true);
    }
    case 0xB1: {  // DEVICE CONFIGURATION
      if (r.features != 0xC2 || fx_.dco.size() != 512) return Abort(in);
      AtaOut o = Ok(in);
      o.data = fx_.dco;
      return o;
    }
    case 0x27: {  // READ NATIVE MAX ADDRESS EXT
      if (!in.ext48 || !((Word(83) >> 10) & 1)) return Abort(in);
      const std::uint64_t m = NativeMax();
      AtaOut o = Ok(in);
      o.regs.lbaLow = static_cast<std::uint8_t>(m);
      o.regs.lbaMid = static_cast<std::uint8_t>(m >> 8);
      o.regs.lbaHigh = static_cast<std::uint8_t>(m >> 16);
      o.regs.hobLbaLow = static_cast<std::uint8_t>(m >> 24);
      o.regs.hobLbaMid = static_cast<std::uint8_t>(m >> 32);
      o.regs.hobLbaHigh = static_cast<std::uint8_t>(m >> 40);
      // The 48-bit address spans the six LBA registers, and the device register gets the LBA bit
      // (0x40).
      o.regs.device = static_cast<std::uint8_t>(r.device | 0x40);
      return o;
    }
    case 0xF8: {  // READ NATIVE MAX ADDRESS (28-bit)
      // The 28-bit form clamps to 0x0FFFFFFF and puts address bits 24-27 in the low nibble of the
      // device register.
      std::uint64_t m = std::min<std::uint64_t>(NativeMax(), 0x0FFFFFFF);
      AtaOut o = Ok(in);
      o.regs.lbaLow = static_cast<std::uint8_t>(m);
      o.regs.lbaMid = static_cast<std::uint8_t>(m >> 8);
      o.regs.lbaHigh = static_cast<std::uint8_t>(m >> 16);
      o.regs.device = static_cast<std::uint8_t>((r.device & 0xF0) | ((m >> 24) & 0x0F));
      return o;
    }
    case 0xEF:
      return SetFeatures(in);
    default:
      return Abort(in);
  }
}

AtaOut SimAtaDrive::Smart(const AtaIn& in) {
  const auto& r = in.regs;
  // Needs a full SMART page, the supported bit and the 4Fh/C2h signature in LBA mid/high. With
  // SMART disabled, only ENABLE OPERATIONS gets through.
  if (fx_.smartData.size() != 512 || !(Word(82) & 1)) return Abort(in);
  if (r.lbaMid != 0x4F || r.lbaHigh != 0xC2) return Abort(in);
  if (!smartEnabled_ && r.features != 0xD8) return Abort(in);
  switch (r.features) {
    case 0xD0: {  // READ DATA
      AtaOut o = Ok(in);
      auto p = SmartDataPage();
      // SmartDataPage cannot be empty here, since the size was checked above.
      o.data.assign(p->begin(), p->end());
      return o;
    }
    case 0xD1: {  // READ ATTRIBUTE THRESHOLDS
      if (fx_.smartThresholds.size() != 512) return Abort(in);
      AtaOut o = Ok(in);
      o.data = fx_.smartThresholds;
      return o;
    }
    case 0xD2:  // ENABLE/DISABLE ATTRIBUTE AUTOSAVE
      if (r.count == 0xF1) autosave_ = true;
      else if (r.count == 0x00) autosave_ = false;
      else return Abort(in);
      return Ok(in);
    case 0xD4:
      return OfflineImmediate(in);
    case 0xD5: {  // READ LOG
      // SMART READ LOG always starts at page 0 and uses the count register as the number of pages.
      return ReadLog(in, r.lbaLow, 0, r.count, false);
    }
    case 0xD6:  // WRITE LOG
      return WriteLog(in, r.lbaLow);
    case 0xD8:  // ENABLE OPERATIONS
      smartEnabled_ = true;
      SetBit(85, 0, true);
      return Ok(in);
    case 0xD9:  // DISABLE OPERATIONS
      smartEnabled_ = false;
      SetBit(85, 0, false);
      return Ok(in);
    case 0xDA: {  // RETURN STATUS
      AtaOut o = Ok(in);
      // Threshold exceeded is reported by F4h/2Ch in LBA mid/high instead of the 4Fh/C2h echo.
      if (fx_.smartStatus == "threshold-exceeded") {
        o.regs.lbaMid = 0xF4;
        o.regs.lbaHigh = 0x2C;
      } else {
        o.regs.lbaMid = 0x4F;
        o.regs.lbaHigh = 0xC2;
      }
      return o;
    }
    case 0xDB:  // ENABLE/DISABLE AUTOMATIC OFF-LINE
      if (r.count == 0xF8) autoOffline_ = true;
      else if (r.count == 0x00) autoOffline_ = false;
      else return Abort(in);
      return Ok(in);
    default:
      return Abort(in);
  }
}

AtaOut SimAtaDrive::OfflineImmediate(const AtaIn& in) {
  const std::uint8_t code = in.regs.lbaLow;
  // Byte 367 holds the off-line capabilities: bit 0 off-line collection, bit 4 self-test, bit 5
  // conveyance.
  const std::uint8_t cap = fx_.smartData[367];
  if (code == 0x7F) {  // abort self-test
    // A 0x7F request with no test running changes nothing and still succeeds.
    if (testRunning_) FinishSelfTest(0x10);
    return Ok(in);
  }
  if (code == 0x00) {  // off-line data collection: done at once
    if (!(cap & 0x01)) return Abort(in);
    return Ok(in);
  }
  // Only one self-test may run at a time; a second request aborts.
  if (testRunning_) return Abort(in);
  if (!(cap & 0x10)) return Abort(in);
  double minutes = 0;
  switch (code) {
    case 0x01: case 0x81: minutes = fx_.smartData[372]; break;
    case 0x02: case 0x82:
      // Extended test time is byte 373, or the 16-bit value at bytes 375-376 when byte 373 is
      // 0xFF.
      minutes = fx_.smartData[373] == 0xFF ? (fx_.smartData[375] | (fx_.smartData[376] << 8)) : fx_.smartData[373];
      break;
    case 0x03: case 0x83:
      if (!(cap & 0x20)) return Abort(in);
      minutes = fx_.smartData[374];
      break;
    default:
      return Abort(in);
  }
  testCode_ = code;
  if (code & 0x80) {  // captive: runs to its end before the command completes
    FinishSelfTest(0x00);
    return Ok(in);
  }
  testRunning_ = true;
  testStart_ = clock_->seconds;
  // At least one minute, so a zero polling time still runs for 60 simulated seconds. Status 0xF9
  // reports 90 percent remaining until Tick updates it.
  testDuration_ = std::max(1.0, minutes) * 60.0;
  selfTestStatus_ = 0xF9;
  return Ok(in);
}

AtaOut SimAtaDrive::ReadLog(const AtaIn& in, int address, std::size_t first, std::size_t count, bool gpl) {
  // A count of zero aborts, and the directory is a single page only.
  if (count == 0) return Abort(in);
  std::vector<std::uint8_t> pages;
  if (address == 0) {
    if (first != 0 || count != 1) return Abort(in);
    pages = Directory(gpl);
  } else {
    // A log is readable only if it is listed in the directory for that feature set.
    if (!InDirectory(address, gpl)) return Abort(in);
    pages = LogPages(address);
  }
  // The requested range must lie within the log; 2 pages from page 1 need at least 1536 bytes.
  if (pages.empty() || (first + count) * 512 > pages.size()) return Abort(in);
  AtaOut o = Ok(in);
  o.data.assign(pages.begin() + static_cast<long>(first * 512), pages.begin() + static_cast<long>((first + count) * 512));
  return o;
}

AtaOut SimAtaDrive::WriteLog(const AtaIn& in, int address) {
  // Needs an outgoing transfer of at least one 512-byte page.
  if (in.dir != DataDir::Out || in.outData == nullptr || in.xferLength < 512 || in.regs.count < 1) return Abort(in);
  if (address == 0xE0) {  // SCT command
    if (!(Word(206) & 1)) return Abort(in);
    const std::uint8_t* b = in.outData;
    // Action, function code and table id are little-endian words at the start of the SCT key page.
    const int action = b[0] | (b[1] << 8), function = b[2] | (b[3] << 8), table = b[4] | (b[5] << 8);
    // Only the read-table request for the temperature history (action 5, function 1, table 2) is
    // accepted, with SCT data tables (word 206 bit 5) and a full history page. It arms the E1h
    // read.
    if (action == 5 && function == 1 && table == 2 && ((Word(206) >> 5) & 1) && fx_.sctTempHistory.size() == 512) {
      sctTablePending_ = true;
      return Ok(in);
    }
    return Abort(in);
  }
  // Only log 09h and host vendor logs 80h-9Fh that already exist are writable, and only their
  // first 512 bytes are replaced.
  if ((address == 0x09 || (address >= 0x80 && address <= 0x9F)) && logs_.count(address)) {
    auto& v = logs_[address];
    std::copy_n(in.outData, std::min<std::size_t>(512, v.size()), v.begin());
    return Ok(in);
  }
  return Abort(in);
}

AtaOut SimAtaDrive::SetFeatures(const AtaIn& in) {
  const auto& r = in.regs;
  switch (r.features) {
    case 0x05:  // enable APM with level
      // APM needs word 83 bit 3, and levels 0 and 0xFF are refused. The enabled state goes to word
      // 86 bit 3 and the level to the low byte of word 91.
      if (!((Word(83) >> 3) & 1) || r.count == 0 || r.count == 0xFF) return Abort(in);
      SetBit(86, 3, true);
      SetWord(91, static_cast<std::uint16_t>((Word(91) & 0xFF00) | r.count));
      return Ok(in);
    case 0x85:  // disable APM
      if (!((Word(83) >> 3) & 1)) return Abort(in);
      SetBit(86, 3, false);
      return Ok(in);
    case 0x42:  // enable AAM with level
      // AAM follows the same pattern as APM, using word 83 bit 9, word 86 bit 9 and the level in
      // word 94.
      if (!((Word(83) >> 9) & 1) || r.count == 0) return Abort(in);
      SetBit(86, 9, true);
      SetWord(94, static_cast<std::uint16_t>((Word(94) & 0xFF00) | r.count));
      return Ok(in);
    case 0xC2:  // disable AAM
      if (!((Word(83) >> 9) & 1)) return Abort(in);
      SetBit(86, 9, false);
      return Ok(in);
    case 0x02: case 0x82:  // write cache
      if (!((Word(82) >> 5) & 1)) return Abort(in);
      // Write cache: 02h enables and 82h disables, tracked in word 85 bit 5.
      SetBit(85, 5, r.features == 0x02);
      return Ok(in);
    case 0xAA: case 0x55:  // read look-ahead
      if (!((Word(82) >> 6) & 1)) return Abort(in);
      // Read look-ahead: AAh enables and 55h disables, tracked in word 85 bit 6.
      SetBit(85, 6, r.features == 0xAA);
      return Ok(in);
    default:
      return Abort(in);
  }
}

}  // namespace df::sim
