/*
 * Translates between JSON operation descriptions and the ATA, SCSI and NVMe admin requests the
 * platform sends, in both directions, and carries replies and their data as JSON with base64
 * bytes. The Build functions accept only a fixed set of named operations with checked arguments.
 * Each produces the request together with the buffer it points at. The Describe functions go the
 * other way: they guess an operation from a request, rebuild it with the matching Build function,
 * and answer it only when the rebuilt request equals the given one field by field, so only
 * requests Build itself would make can be described. The reply functions write a reply with its
 * data as JSON and read it back, clamping every number and capping every byte count to the
 * caller's buffer.
 */
#include "platform/helper/HelperOps.h"

#include <algorithm>
#include <cstring>

#include "drives/BridgeCommandBlocks.h"
#include "drives/NvmeDecode.h"

namespace df::helper {

namespace {

using platform::AtaBlock;
using platform::AtaRequest;
using platform::DataDir;
using platform::NvmeAdminRequest;
using platform::ScsiRequest;

constexpr std::uint8_t kSmart = 0xB0;
constexpr std::uint8_t kSmartMid = 0x4F;
constexpr std::uint8_t kSmartHigh = 0xC2;
constexpr std::uint8_t kSctLog = 0xE0;

// Sets *why when given and answers false. The Describe round trips pass null, so their errors are
// dropped.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// A missing or non-string member reads as empty text, so an absent "op" ends up as an unknown
// operation.
std::string Text(const Json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The member is required: absent or not boolean is an error, unlike Flag, which reads both cases
// as false.
std::optional<bool> BoolField(const Json& j, const char* name, std::string* why) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_boolean()) {
    Fail(why, std::string("\"") + name + "\" must be true or false");
    return std::nullopt;
  }
  return it->get<bool>();
}

// The device register values a command may carry: master or slave, with or without LBA mode.
bool DeviceAllowed(long long d) { return d == 0xA0 || d == 0xB0 || d == 0xE0 || d == 0xF0; }

// The SCT command that asks for the temperature history table: action 5 (data table), function 1
// (read table), table 2. The only block the helper ever writes to a drive's SCT command log.
std::array<std::uint8_t, 512> TemperatureHistoryBlock() {
  std::array<std::uint8_t, 512> b{};
  b[0] = 5;
  b[2] = 1;
  b[4] = 2;
  return b;
}

// ---------------------------------------------------------------- ATA

struct AtaShape {
  // Every register defaults to zero, so any register a shape leaves unset goes out as 0.
  std::uint8_t command = 0, features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0;
  bool is48 = false;
  DataDir dir = DataDir::None;
  std::size_t length = 0;
  bool dataPointer = false;  // a buffer is handed over even though the command moves no data
};

// The registers and data of an ATA operation, whatever carries it; nullopt for an unknown name or a bad
// argument.
std::optional<AtaShape> ShapeOf(const std::string& name, const Json& op, std::string* why) {
  AtaShape s;
  // The common SMART setup: command kSmart, the subcommand in features, and the fixed kSmartMid
  // and kSmartHigh values in LBA mid and high. Each branch adds count, LBA low, direction and
  // length.
  auto smart = [&](std::uint8_t features) {
    s.command = kSmart;
    s.features = features;
    s.lbaMid = kSmartMid;
    s.lbaHigh = kSmartHigh;
  };
  if (name == "identify") {
    // identify takes only 0 or 1 as its count.
    const auto c = IntField(op, "count", 0, 1, why);
    if (!c) return std::nullopt;
    s.command = 0xEC;
    s.count = static_cast<std::uint8_t>(*c);
    s.dir = DataDir::In;
    s.length = 512;
  } else if (name == "check-power-mode") {
    s.command = 0xE5;
    s.count = 1;
  } else if (name == "smart-return-status") {
    smart(0xDA);
    s.count = 1;
    s.lbaLow = 1;
  } else if (name == "smart-read-data" || name == "smart-read-thresholds") {
    smart(name == "smart-read-data" ? 0xD0 : 0xD1);
    s.count = 1;
    s.lbaLow = 1;
    s.dir = DataDir::In;
    s.length = 512;
  } else if (name == "smart-read-log") {
    // The log number goes in LBA low and the sector count in count; the buffer stays 512 bytes for
    // any count.
    const auto log = IntField(op, "log", 0, 255, why);
    if (!log) return std::nullopt;
    const auto count = IntField(op, "count", 1, 255, why);
    if (!count) return std::nullopt;
    smart(0xD5);
    s.lbaLow = static_cast<std::uint8_t>(*log);
    s.count = static_cast<std::uint8_t>(*count);
    s.dir = DataDir::In;
    s.length = 512;
  } else if (name == "read-log-ext") {
    const auto log = IntField(op, "log", 0, 255, why);
    if (!log) return std::nullopt;
    const auto page = IntField(op, "page", 0, 255, why);
    if (!page) return std::nullopt;
    s.command = 0x2F;
    s.is48 = true;
    s.count = 1;
    s.lbaLow = static_cast<std::uint8_t>(*log);
    s.lbaMid = static_cast<std::uint8_t>(*page);
    s.dir = DataDir::In;
    s.length = 512;
  } else if (name == "sct-read-temperature-history") {
    smart(0xD6);
    s.count = 1;
    s.lbaLow = kSctLog;
    s.dir = DataDir::Out;
    s.length = 512;
  } else if (name == "dco-identify") {
    s.command = 0xB1;
    s.features = 0xC2;
    s.dir = DataDir::In;
    s.length = 512;
  } else if (name == "read-native-max") {
    s.command = 0x27;
    s.is48 = true;
    // A non-data command: the request code sends it without data whatever buffer comes with it.
    s.dir = DataDir::In;
    s.length = 8;
  } else if (name == "smart-enable" || name == "smart-disable") {
    smart(name == "smart-enable" ? 0xD8 : 0xD9);
  } else if (name == "auto-offline" || name == "autosave") {
    const auto on = BoolField(op, "on", why);
    if (!on) return std::nullopt;
    if (name == "auto-offline") {
      smart(0xDB);
      // On puts F8h in count and off puts 00h; PutArguments reads "on" back from the same value.
      s.count = *on ? 0xF8 : 0x00;
    } else {
      smart(0xD2);
      s.count = *on ? 0xF1 : 0x00;
    }
  } else if (name == "self-test") {
    const auto test = IntField(op, "test", 1, 127, why);
    if (!test) return std::nullopt;
    // IntField first limits the value to 1..127; then only the three listed values pass, so 3 is
    // refused here with its own message.
    if (*test != 1 && *test != 2 && *test != 127) {
      Fail(why, "\"test\" must be 1 (short), 2 (extended) or 127 (abort)");
      return std::nullopt;
    }
    smart(0xD4);
    s.lbaLow = static_cast<std::uint8_t>(*test);
  } else if (name == "set-apm" || name == "set-aam") {
    const bool apm = name == "set-apm";
    const auto on = BoolField(op, "on", why);
    if (!on) return std::nullopt;
    s.command = 0xEF;
    if (*on) {
      // The level is read only when turning on: 1..254 for APM, 128..254 for AAM. Turning off uses
      // a different features value and leaves count at 0.
      const auto level = apm ? IntField(op, "level", 1, 254, why) : IntField(op, "level", 128, 254, why);
      if (!level) return std::nullopt;
      s.features = apm ? 0x05 : 0x42;
      s.count = static_cast<std::uint8_t>(*level);
    } else {
      s.features = apm ? 0x85 : 0xC2;
    }
  } else {
    // Only the first 40 characters of an unknown name are echoed back, whatever length was sent.
    Fail(why, "unknown operation \"" + name.substr(0, 40) + "\"");
    return std::nullopt;
  }
  return s;
}

// All twelve registers are compared, the high-order ones included, so stray high-order bytes keep
// a request from matching its rebuilt form.
bool SameRegs(const platform::AtaRegs& a, const platform::AtaRegs& b) {
  return a.features == b.features && a.count == b.count && a.lbaLow == b.lbaLow && a.lbaMid == b.lbaMid &&
         a.lbaHigh == b.lbaHigh && a.device == b.device && a.command == b.command && a.hobFeatures == b.hobFeatures &&
         a.hobCount == b.hobCount && a.hobLbaLow == b.hobLbaLow && a.hobLbaMid == b.hobLbaMid &&
         a.hobLbaHigh == b.hobLbaHigh;
}

bool SameAta(const AtaRequest& a, const AtaRequest& b) {
  if (!SameRegs(a.regs, b.regs) || a.is48Bit != b.is48Bit || a.dir != b.dir || a.dataLength != b.dataLength ||
      (a.data == nullptr) != (b.data == nullptr) || a.wantRegisters != b.wantRegisters ||
      a.timeoutSeconds != b.timeoutSeconds || a.block != b.block)
    return false;
  // Only outgoing data is compared byte by byte, since an incoming buffer holds whatever the
  // caller left in it. This keeps an SCT write carrying any block other than the
  // temperature-history one from being described.
  if (a.dir == DataDir::Out && a.dataLength > 0) return std::memcmp(a.data, b.data, a.dataLength) == 0;
  return true;
}

// The operation name of a register set; empty when it is none.
std::string AtaName(const platform::AtaRegs& r, bool is48) {
  // A 48-bit register set is named only as one of the two 48-bit operations, never as a 28-bit
  // one.
  if (is48) return r.command == 0x2F ? "read-log-ext" : r.command == 0x27 ? "read-native-max" : "";
  switch (r.command) {
    case 0xEC: return "identify";
    case 0xE5: return "check-power-mode";
    case 0xB1: return "dco-identify";
    case 0xEF:
      // The enable and disable features values each map to one name; PutArguments then tells on
      // from off.
      if (r.features == 0x05 || r.features == 0x85) return "set-apm";
      if (r.features == 0x42 || r.features == 0xC2) return "set-aam";
      return "";
    case kSmart:
      switch (r.features) {
        case 0xD0: return "smart-read-data";
        case 0xD1: return "smart-read-thresholds";
        case 0xD2: return "autosave";
        case 0xD4: return "self-test";
        case 0xD5: return "smart-read-log";
        case 0xD6: return "sct-read-temperature-history";
        case 0xD8: return "smart-enable";
        case 0xD9: return "smart-disable";
        case 0xDA: return "smart-return-status";
        case 0xDB: return "auto-offline";
        default: return "";
      }
    default: return "";
  }
}

// The arguments an operation takes, read from the registers that carry them.
void PutArguments(Json& op, const std::string& name, const platform::AtaRegs& r) {
  // Each argument is read from the register ShapeOf writes it to, so BuildAta on the result sets
  // the same registers again.
  if (name == "identify") op["count"] = r.count;
  if (name == "smart-read-log") {
    op["log"] = r.lbaLow;
    op["count"] = r.count;
  }
  if (name == "read-log-ext") {
    op["log"] = r.lbaLow;
    op["page"] = r.lbaMid;
  }
  if (name == "auto-offline") op["on"] = r.count == 0xF8;
  if (name == "autosave") op["on"] = r.count == 0xF1;
  if (name == "self-test") op["test"] = r.lbaLow;
  if (name == "set-apm" || name == "set-aam") {
    // Only the enabling features values count as on, and only then is a level added, since ShapeOf
    // reads "level" only when on.
    const bool on = r.features == 0x05 || r.features == 0x42;
    op["on"] = on;
    if (on) op["level"] = r.count;
  }
}

// ---------------------------------------------------------------- bytes

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one character of the standard base64 alphabet to its 6-bit value; '=' and every other
// character give -1.
int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::vector<std::uint8_t>> BytesField(const Json& j, const char* name, std::size_t max) {
  const auto it = j.find(name);
  if (it == j.end()) return std::vector<std::uint8_t>{};
  // The length is checked before decoding: a 255-byte limit allows at most (255+2)/3*4 = 340
  // characters. A missing member answers an empty vector, not nullopt.
  if (!it->is_string() || it->get_ref<const std::string&>().size() > (max + 2) / 3 * 4) return std::nullopt;
  auto b = FromBase64(it->get<std::string>());
  if (!b || b->size() > max) return std::nullopt;
  return b;
}

Json RegsToJson(const platform::AtaRegs& r) {
  return Json::array({r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command, r.hobFeatures,
                      r.hobCount, r.hobLbaLow, r.hobLbaMid, r.hobLbaHigh});
}

bool RegsFromJson(const Json& j, platform::AtaRegs* r) {
  if (!j.is_array() || j.size() != 12) return false;
  std::uint8_t v[12];
  for (std::size_t i = 0; i < 12; ++i) {
    // Each of the 12 entries must be an unsigned integer up to 255; any other shape leaves *r
    // untouched and answers false.
    if (!j[i].is_number_unsigned() || j[i].get<unsigned>() > 255) return false;
    v[i] = static_cast<std::uint8_t>(j[i].get<unsigned>());
  }
  *r = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
  return true;
}

// A missing or non-integer member reads as lo, and an out-of-range one is clamped: errno 9999 with
// hi 4095 becomes 4095.
long long Int(const Json& j, const char* name, long long lo, long long hi) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) return lo;
  return std::clamp<long long>(it->get<long long>(), lo, hi);
}

bool Flag(const Json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Copies the bytes that came in, at most `room` of them; answers how many.
std::size_t CopyIn(const Json& j, std::uint8_t* data, std::size_t room) {
  // With no destination, nothing is decoded at all.
  if (data == nullptr || room == 0) return 0;
  const auto bytes = BytesField(j, "data", kMaxReadBytes);
  // Missing data gives an empty vector and so 0 bytes; malformed or oversized data also gives 0
  // rather than an error.
  if (!bytes) return 0;
  const std::size_t n = std::min(bytes->size(), room);
  std::copy_n(bytes->begin(), n, data);
  return n;
}

}  // namespace

// The operations that change a drive's settings or start work on it, as opposed to those that only
// read.
bool IsControlOperation(const std::string& name) {
  return name == "smart-enable" || name == "smart-disable" || name == "auto-offline" || name == "autosave" ||
         name == "self-test" || name == "set-apm" || name == "set-aam" || name == "nvme-self-test";
}

// A large unsigned value is compared as unsigned first, because its long long reading could wrap
// to a negative number.
std::optional<long long> IntField(const Json& j, const char* name, long long lo, long long hi, std::string* why) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) {
    Fail(why, std::string("\"") + name + "\" must be a whole number");
    return std::nullopt;
  }
  const long long v = it->get<long long>();
  if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(hi)) {
    Fail(why, std::string("\"") + name + "\" is out of range");
    return std::nullopt;
  }
  if (v < lo || v > hi) {
    Fail(why, std::string("\"") + name + "\" must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
    return std::nullopt;
  }
  return v;
}

// The name decides before the route: any "nvme-" name is NVMe, and the two inquiries are SCSI
// whatever "via" says. Otherwise "via" picks SCSI for the bridge routes and ATA for the
// pass-through ones; 0 means no known kind.
char OperationKind(const Json& op) {
  const std::string via = Text(op, "via");
  const std::string name = Text(op, "op");
  if (name.rfind("nvme-", 0) == 0) return 'n';
  if (name == "inquiry" || name == "inquiry-vpd-list") return 's';
  if (via == "bridge" || via == "bridge-probe" || via == "sat-registers") return 's';
  if (via == "ata12" || via == "ata16") return 'a';
  return 0;
}

// ---------------------------------------------------------------- ATA

std::optional<BuiltAta> BuildAta(const Json& op, std::string* why) {
  if (!op.is_object()) {
    Fail(why, "the operation is no JSON object");
    return std::nullopt;
  }
  const std::string name = Text(op, "op");
  const std::string via = Text(op, "via");
  // The route is checked first; an unknown name then fails in ShapeOf.
  if (via != "ata12" && via != "ata16") {
    Fail(why, "\"via\" must be ata12 or ata16");
    return std::nullopt;
  }
  const auto shape = ShapeOf(name, op, why);
  if (!shape) return std::nullopt;
  const auto device = IntField(op, "device", 0, 255, why);
  if (!device) return std::nullopt;
  if (!DeviceAllowed(*device)) {
    Fail(why, "\"device\" must be A0h, B0h, E0h or F0h");
    return std::nullopt;
  }
  const auto timeout = IntField(op, "timeout", 1, 60, why);
  if (!timeout) return std::nullopt;
  const auto registers = BoolField(op, "registers", why);
  if (!registers) return std::nullopt;
  // The 48-bit operations and the SCT write are refused over the 12-byte block.
  if ((shape->is48 || name == "sct-read-temperature-history") && via != "ata16") {
    Fail(why, name + " goes only through ATA PASS-THROUGH (16)");
    return std::nullopt;
  }
  // Bit 40h of the device value must be set, so of the allowed values only E0h and F0h pass.
  if (name == "read-native-max" && (*device & 0x40) == 0) {
    Fail(why, "read-native-max needs LBA mode in the device register");
    return std::nullopt;
  }
  BuiltAta b;
  AtaRequest& rq = b.request;
  rq.block = via == "ata12" ? AtaBlock::Pt12 : AtaBlock::Pt16;
  rq.is48Bit = shape->is48;
  rq.timeoutSeconds = static_cast<int>(*timeout);
  rq.wantRegisters = *registers;
  rq.regs.command = shape->command;
  rq.regs.features = shape->features;
  rq.regs.count = shape->count;
  rq.regs.lbaLow = shape->lbaLow;
  rq.regs.lbaMid = shape->lbaMid;
  rq.regs.lbaHigh = shape->lbaHigh;
  rq.regs.device = static_cast<std::uint8_t>(*device);
  rq.dir = shape->dir;
  // Shapes that move no data keep a null data pointer and length 0. Otherwise rq.data points into
  // b.data, the buffer that travels with the request.
  if (shape->length > 0) {
    b.data.assign(shape->length, 0);
    if (name == "sct-read-temperature-history") {
      const auto block = TemperatureHistoryBlock();
      std::copy(block.begin(), block.end(), b.data.begin());
    }
    rq.data = b.data.data();
    rq.dataLength = shape->length;
  }
  return b;
}

std::optional<Json> DescribeAta(const AtaRequest& rq) {
  const std::string name = AtaName(rq.regs, rq.is48Bit);
  if (name.empty()) return std::nullopt;
  // Every member BuildAta requires is filled in from the request itself, so a refusal from
  // BuildAta means the request lies outside what it builds.
  Json op = {{"op", name},
             {"via", rq.block == AtaBlock::Pt12 ? "ata12" : "ata16"},
             {"device", rq.regs.device},
             {"timeout", rq.timeoutSeconds},
             {"registers", rq.wantRegisters}};
  PutArguments(op, name, rq.regs);
  const auto built = BuildAta(op, nullptr);
  // Equality covers registers, time-out, direction and length, so an identify with a 256-byte
  // buffer rebuilds with 512 and is not described.
  if (!built || !SameAta(built->request, rq)) return std::nullopt;
  return op;
}

// ---------------------------------------------------------------- SCSI

std::optional<BuiltScsi> BuildScsi(const Json& op, std::string* why) {
  if (!op.is_object()) {
    Fail(why, "the operation is no JSON object");
    return std::nullopt;
  }
  const std::string name = Text(op, "op");
  BuiltScsi b;
  ScsiRequest& rq = b.request;
  auto in = [&](std::size_t length) {
    // The buffer always has at least one byte, so data is never null, while dataLength stays the
    // length asked for (0 for a self-test).
    b.data.assign(std::max<std::size_t>(length, 1), 0);
    rq.dir = DataDir::In;
    rq.data = b.data.data();
    rq.dataLength = length;
  };
  if (name == "inquiry" || name == "inquiry-vpd-list") {
    const bool vpd = name == "inquiry-vpd-list";
    // A standard INQUIRY: the VPD variant sets the EVPD bit, and byte 4, the allocation length,
    // equals the buffer size (240 for the VPD list, 192 otherwise).
    b.cdb = {0x12, static_cast<std::uint8_t>(vpd ? 1 : 0), 0, 0, static_cast<std::uint8_t>(vpd ? 0xF0 : 0xC0), 0};
    rq.cdbLength = 6;
    in(vpd ? 240 : 192);
    rq.timeoutSeconds = vpd ? 10 : 2;
    rq.senseLength = 24;
    rq.cdb = b.cdb.data();
    return b;
  }
  const std::string via = Text(op, "via");
  const auto device = IntField(op, "device", 0, 255, why);
  if (!device) return std::nullopt;
  // A bridge takes only A0h or B0h, the two values without the LBA bit.
  if (*device != 0xA0 && *device != 0xB0) {
    Fail(why, "\"device\" of a bridge must be A0h or B0h");
    return std::nullopt;
  }
  const auto d = static_cast<std::uint8_t>(*device);
  rq.senseLength = 27;
  if (via == "sat-registers") {
    // The commands answered in their registers go to a SAT bridge as non-data ATA PASS-THROUGH (12)
    // with CK_COND.
    if (name != "check-power-mode" && name != "smart-return-status") {
      Fail(why, "only check-power-mode and smart-return-status go as sat-registers");
      return std::nullopt;
    }
    const bool status = name == "smart-return-status";
    // Byte 8 carries the device value and byte 9 the command. The SMART status form also carries
    // subcommand DAh and the fixed mid and high values.
    b.cdb = {0xA1, 0x06, 0x20, static_cast<std::uint8_t>(status ? 0xDA : 0), 1, 0,
             static_cast<std::uint8_t>(status ? kSmartMid : 0), static_cast<std::uint8_t>(status ? kSmartHigh : 0), d,
             static_cast<std::uint8_t>(status ? kSmart : 0xE5), 0, 0};
    rq.cdbLength = 12;
    rq.dir = DataDir::None;
    rq.timeoutSeconds = 2;
    rq.cdb = b.cdb.data();
    return b;
  }
  // The code picks a command-block layout through bridge::FindBridge; codes outside 1..6 are
  // refused here.
  const auto code = IntField(op, "bridge", 1, 6, why);
  if (!code) return std::nullopt;
  const auto* bb = bridge::FindBridge(static_cast<int>(*code));
  if (via == "bridge-probe") {
    if (name != "identify") {
      Fail(why, "only identify goes as bridge-probe");
      return std::nullopt;
    }
    bridge::Regs r;
    r.d = d;
    // Fill lays the registers into the bridge's identify template and answers the block length
    // used.
    rq.cdbLength = bridge::Fill(bb->identify, bb->length, r, b.cdb);
    in(512);
    rq.timeoutSeconds = 1;
    rq.cdb = b.cdb.data();
    return b;
  }
  if (via != "bridge") {
    Fail(why, "\"via\" must be bridge, bridge-probe or sat-registers");
    return std::nullopt;
  }
  // Through a bridge's own command block: the 28-bit commands the program sends there.
  bridge::Regs r;
  r.d = d;
  std::size_t length = 0;
  if (name == "identify") {
    r = {0, 1, 0, 0, 0, d, 0xEC};
    length = 512;
  } else if (name == "check-power-mode") {
    r = {0, 1, 0, 0, 0, d, 0xE5};
    // Commands that answer in their registers still get an 8-byte buffer through a bridge, unlike
    // the sat-registers route, which moves no data.
    length = 8;
  } else if (name == "smart-return-status") {
    r = {0xDA, 1, 0, kSmartMid, kSmartHigh, d, kSmart};
    length = 8;
  } else if (name == "smart-read-data" || name == "smart-read-thresholds") {
    r = {static_cast<std::uint8_t>(name == "smart-read-data" ? 0xD0 : 0xD1), 1, 1, kSmartMid, kSmartHigh, d, kSmart};
    length = 512;
  } else if (name == "smart-read-log" || name == "read-log-ext") {
    const auto log = IntField(op, "log", 0, 255, why);
    if (!log) return std::nullopt;
    const auto l = static_cast<std::uint8_t>(*log);
    r = name == "smart-read-log" ? bridge::Regs{0xD5, 1, l, kSmartMid, kSmartHigh, d, kSmart}
                                 : bridge::Regs{0, 1, l, 0, 0, d, 0x2F};
    length = 512;
  } else if (name == "self-test") {
    const auto test = IntField(op, "test", 1, 127, why);
    if (!test) return std::nullopt;
    if (*test != 1 && *test != 2 && *test != 127) {
      Fail(why, "\"test\" must be 1 (short), 2 (extended) or 127 (abort)");
      return std::nullopt;
    }
    r = {0xD4, 0, static_cast<std::uint8_t>(*test), kSmartMid, kSmartHigh, d, kSmart};
  } else {
    Fail(why, "\"" + name.substr(0, 40) + "\" does not go through a bridge");
    return std::nullopt;
  }
  // A self-test has length 0 and still gets a one-byte buffer through in.
  rq.cdbLength = bridge::Fill(bb->command, bb->length, r, b.cdb);
  in(length);
  rq.timeoutSeconds = 2;
  rq.cdb = b.cdb.data();
  return b;
}

std::optional<Json> DescribeScsi(const ScsiRequest& rq) {
  // A CDB shorter than 6 or longer than 16 bytes cannot be any block BuildScsi makes.
  if (rq.cdb == nullptr || rq.cdbLength < 6 || rq.cdbLength > 16) return std::nullopt;
  const std::uint8_t* c = rq.cdb;
  std::vector<Json> candidates;
  if (c[0] == 0x12) {
    // Only the EVPD bit picks the candidate; BuildScsi and the byte comparison below settle the
    // rest.
    candidates.push_back({{"op", c[1] & 1 ? "inquiry-vpd-list" : "inquiry"}});
  } else if (c[0] == 0xA1 && rq.cdbLength == 12 && c[1] == 0x06) {
    // Any command byte other than E5h is guessed as the SMART status. The comparison below rejects
    // the guess unless it rebuilds the same block.
    candidates.push_back({{"op", c[9] == 0xE5 ? "check-power-mode" : "smart-return-status"},
                          {"via", "sat-registers"},
                          {"device", c[8]}});
  } else {
    // A bridge's block: each bridge whose fixed bytes match, its registers read back from their places.
    for (const auto& bb : bridge::kBridgeBlocks) {
      if (bb.length != rq.cdbLength) continue;
      for (const bool probe : {true, false}) {
        const auto& tpl = probe ? bb.identify : bb.command;
        bridge::Regs r;
        bool match = true;
        for (std::size_t i = 0; i < 16 && match; ++i) {
          // Positions past the CDB length read as 0 and match any template byte, so a 12-byte
          // block is checked against only the first 12 template entries.
          const std::uint8_t v = i < static_cast<std::size_t>(rq.cdbLength) ? c[i] : 0;
          switch (tpl[i]) {
            case bridge::F: r.f = v; break;
            case bridge::C: r.c = v; break;
            case bridge::L: r.l = v; break;
            case bridge::M: r.m = v; break;
            case bridge::H: r.h = v; break;
            case bridge::D: r.d = v; break;
            case bridge::K: r.k = v; break;
            // Fixed template bytes must equal the CDB byte, while register slots take whatever the
            // CDB holds.
            default: match = i >= static_cast<std::size_t>(rq.cdbLength) || tpl[i] == v; break;
          }
        }
        // Each bridge's probe template and command template are both tried, and every match
        // becomes a candidate.
        if (!match) continue;
        Json op = {{"via", probe ? "bridge-probe" : "bridge"}, {"bridge", bb.code}, {"device", r.d}};
        if (probe) {
          op["op"] = "identify";
        } else {
          platform::AtaRegs regs;
          regs.features = r.f;
          regs.count = r.c;
          regs.lbaLow = r.l;
          regs.lbaMid = r.m;
          regs.lbaHigh = r.h;
          regs.command = r.k;
          // READ LOG EXT goes through a bridge's 28-bit block too.
          const std::string name = r.k == 0x2F ? std::string("read-log-ext") : AtaName(regs, false);
          // A register set with no name skips only this template; the search goes on.
          if (name.empty()) continue;
          op["op"] = name;
          if (name == "smart-read-log" || name == "read-log-ext") op["log"] = r.l;
          if (name == "self-test") op["test"] = r.l;
        }
        candidates.push_back(std::move(op));
      }
    }
  }
  // The first candidate that rebuilds to an identical request wins; sense length, time-out and
  // whether a buffer exists count too.
  for (const auto& op : candidates) {
    const auto built = BuildScsi(op, nullptr);
    if (!built) continue;
    const ScsiRequest& b = built->request;
    if (b.cdbLength != rq.cdbLength || !std::equal(c, c + rq.cdbLength, built->cdb.begin()) || b.dir != rq.dir ||
        b.dataLength != rq.dataLength || (b.data == nullptr) != (rq.data == nullptr) ||
        b.timeoutSeconds != rq.timeoutSeconds || b.senseLength != rq.senseLength)
      continue;
    return op;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- NVMe

std::optional<BuiltNvme> BuildNvme(const Json& op, std::string* why) {
  if (!op.is_object()) {
    Fail(why, "the operation is no JSON object");
    return std::nullopt;
  }
  const std::string name = Text(op, "op");
  nvme::AdminCommand c;
  if (name == "nvme-identify-controller") {
    c = nvme::IdentifyController();
  } else if (name == "nvme-identify-namespace") {
    // nsid must lie in 1..FFFFFFFEh, which leaves out 0 and the all-ones value.
    const auto nsid = IntField(op, "nsid", 1, 0xFFFFFFFELL, why);
    if (!nsid) return std::nullopt;
    c = nvme::IdentifyNamespace(static_cast<std::uint32_t>(*nsid));
  } else if (name == "nvme-get-log") {
    const auto lid = IntField(op, "lid", 0, 255, why);
    if (!lid) return std::nullopt;
    const auto bytes = IntField(op, "bytes", 4, 16384, why);
    if (!bytes) return std::nullopt;
    // Only three logs pass. Health and self-test need their exact sizes; the error log takes any
    // multiple of the entry size within 4..16384 bytes, so 128 bytes reads two 64-byte entries.
    const bool ok = (*lid == nvme::kLogHealth && *bytes == static_cast<long long>(nvme::kHealthLogSize)) ||
                    (*lid == nvme::kLogSelfTest && *bytes == static_cast<long long>(nvme::kSelfTestLogSize)) ||
                    (*lid == nvme::kLogError && *bytes % static_cast<long long>(nvme::kErrorEntrySize) == 0);
    if (!ok) {
      Fail(why, "nvme-get-log reads the error (01h, entries of 64 bytes), health (02h, 512 bytes) and self-test "
                "(06h, 564 bytes) logs");
      return std::nullopt;
    }
    c = nvme::GetLogPage(static_cast<std::uint8_t>(*lid), static_cast<std::uint32_t>(*bytes));
  } else if (name == "nvme-self-test") {
    const auto code = IntField(op, "code", 1, 15, why);
    if (!code) return std::nullopt;
    // IntField allows 1..15, but only the short, extended and abort codes pass.
    if (*code != nvme::kSelfTestShort && *code != nvme::kSelfTestExtended && *code != nvme::kSelfTestAbort) {
      Fail(why, "\"code\" must be 1 (short), 2 (extended) or 15 (abort)");
      return std::nullopt;
    }
    c = nvme::DeviceSelfTest(static_cast<std::uint8_t>(*code));
  } else {
    Fail(why, "unknown operation \"" + name.substr(0, 40) + "\"");
    return std::nullopt;
  }
  BuiltNvme b;
  b.request.opcode = c.opcode;
  b.request.nsid = c.nsid;
  b.request.cdw10 = c.cdw10;
  b.request.cdw11 = c.cdw11;
  b.request.cdw12 = c.cdw12;
  b.request.cdw13 = c.cdw13;
  b.request.dataLength = c.dataLength;
  // Commands that move no data keep a null data pointer.
  if (c.dataLength > 0) {
    b.data.assign(c.dataLength, 0);
    b.request.data = b.data.data();
  }
  return b;
}

std::optional<Json> DescribeNvme(const NvmeAdminRequest& rq) {
  Json op;
  // cdw10 must equal the CNS value exactly, so any extra bits in cdw10 leave the request
  // undescribed.
  if (rq.opcode == nvme::kOpIdentify && rq.cdw10 == nvme::kCnsController) {
    op = {{"op", "nvme-identify-controller"}};
  } else if (rq.opcode == nvme::kOpIdentify && rq.cdw10 == nvme::kCnsNamespace) {
    op = {{"op", "nvme-identify-namespace"}, {"nsid", rq.nsid}};
  } else if (rq.opcode == nvme::kOpGetLogPage) {
    // The log id comes from the low byte of cdw10 and the byte count from the data length; the
    // rebuild check below catches any disagreement between them.
    op = {{"op", "nvme-get-log"}, {"lid", rq.cdw10 & 0xFF}, {"bytes", rq.dataLength}};
  } else if (rq.opcode == nvme::kOpDeviceSelfTest) {
    op = {{"op", "nvme-self-test"}, {"code", rq.cdw10 & 0x0F}};
  } else {
    return std::nullopt;
  }
  const auto built = BuildNvme(op, nullptr);
  if (!built) return std::nullopt;
  const NvmeAdminRequest& b = built->request;
  // All six command dwords, the data length, whether a buffer exists and the time-out must match
  // what BuildNvme makes.
  if (b.opcode != rq.opcode || b.nsid != rq.nsid || b.cdw10 != rq.cdw10 || b.cdw11 != rq.cdw11 ||
      b.cdw12 != rq.cdw12 || b.cdw13 != rq.cdw13 || b.cdw14 != rq.cdw14 || b.cdw15 != rq.cdw15 ||
      b.dataLength != rq.dataLength || (b.data == nullptr) != (rq.data == nullptr) || b.timeoutMs != rq.timeoutMs)
    return std::nullopt;
  return op;
}

// ---------------------------------------------------------------- replies

Json AtaReplyToJson(const platform::AtaReply& r, bool result, const std::uint8_t* data, std::size_t dataLength) {
  // "ok" is always true here; "result" is the caller's own result flag, and the other members copy
  // the reply. Sense is cut to 255 bytes, the most AtaReplyFromJson accepts.
  Json j = {{"ok", true},
            {"result", result},
            {"requestOk", r.requestOk},
            {"ataOk", r.ataOk},
            {"errno", r.sysErrno},
            {"error", r.errorText},
            {"regsValid", r.regsValid},
            {"regsUpperValid", r.regsUpperValid},
            {"regs", RegsToJson(r.regs)},
            {"scsiStatus", r.scsiStatus},
            {"transferred", r.transferred},
            {"sense", Base64(r.sense.data(), std::min<std::size_t>(r.sense.size(), 255))}};
  // Only the bytes the reply counts as transferred are sent, capped by the buffer: 8 of a 512-byte
  // buffer sends 8.
  if (data && dataLength > 0) j["data"] = Base64(data, std::min(r.transferred, dataLength));
  return j;
}

bool AtaReplyFromJson(const Json& j, platform::AtaReply* reply, std::uint8_t* data, std::size_t dataLength) {
  platform::AtaReply r;
  r.requestOk = Flag(j, "requestOk");
  r.ataOk = Flag(j, "ataOk");
  // Every number is clamped into its field's range before the cast, so no cast truncates.
  r.sysErrno = static_cast<int>(Int(j, "errno", 0, 4095));
  r.errorText = Text(j, "error");
  r.regsValid = Flag(j, "regsValid");
  r.regsUpperValid = Flag(j, "regsUpperValid");
  // A malformed regs member clears regsValid; an absent one leaves the flag as sent and the
  // registers at their defaults.
  if (const auto it = j.find("regs"); it != j.end() && !RegsFromJson(*it, &r.regs)) r.regsValid = false;
  r.scsiStatus = static_cast<std::uint8_t>(Int(j, "scsiStatus", 0, 255));
  // Sense that is malformed or longer than 255 bytes is dropped, leaving it empty.
  if (auto s = BytesField(j, "sense", 255)) r.sense = std::move(*s);
  const std::size_t got = CopyIn(j, data, dataLength);
  // transferred is capped first by the caller's buffer and then by the bytes actually copied, so a
  // claim of 512 with only 8 data bytes gives 8.
  r.transferred = std::min<std::size_t>(static_cast<std::size_t>(Int(j, "transferred", 0, kMaxReadBytes)), dataLength);
  if (got < r.transferred) r.transferred = got;
  const bool result = Flag(j, "result");
  // reply may be null; the result is still answered and the data still copied.
  if (reply) *reply = std::move(r);
  return result;
}

Json ScsiReplyToJson(const platform::ScsiReply& r, bool result, const std::uint8_t* data, std::size_t dataLength) {
  Json j = {{"ok", true},
            {"result", result},
            {"requestOk", r.requestOk},
            {"errno", r.sysErrno},
            {"error", r.errorText},
            {"status", r.status},
            {"hostStatus", r.hostStatus},
            {"driverStatus", r.driverStatus},
            {"transferred", r.transferred},
            {"sense", Base64(r.sense.data(), std::min<std::size_t>(r.sense.size(), 255))},
            {"ataRegsValid", r.ataRegsValid},
            {"ataRegs", RegsToJson(r.ataRegs)}};
  if (data && dataLength > 0) j["data"] = Base64(data, std::min(r.transferred, dataLength));
  return j;
}

bool ScsiReplyFromJson(const Json& j, platform::ScsiReply* reply, std::uint8_t* data, std::size_t dataLength) {
  platform::ScsiReply r;
  r.requestOk = Flag(j, "requestOk");
  r.sysErrno = static_cast<int>(Int(j, "errno", 0, 4095));
  r.errorText = Text(j, "error");
  r.status = static_cast<std::uint8_t>(Int(j, "status", 0, 255));
  r.hostStatus = static_cast<std::uint16_t>(Int(j, "hostStatus", 0, 65535));
  // Same steps as AtaReplyFromJson; the host and driver status are clamped to 16 bits.
  r.driverStatus = static_cast<std::uint16_t>(Int(j, "driverStatus", 0, 65535));
  if (auto s = BytesField(j, "sense", 255)) r.sense = std::move(*s);
  r.ataRegsValid = Flag(j, "ataRegsValid");
  if (const auto it = j.find("ataRegs"); it != j.end() && !RegsFromJson(*it, &r.ataRegs)) r.ataRegsValid = false;
  const std::size_t got = CopyIn(j, data, dataLength);
  r.transferred = std::min<std::size_t>(static_cast<std::size_t>(Int(j, "transferred", 0, kMaxReadBytes)), dataLength);
  if (got < r.transferred) r.transferred = got;
  const bool result = Flag(j, "result");
  if (reply) *reply = std::move(r);
  return result;
}

Json NvmeReplyToJson(const platform::NvmeAdminReply& r, bool result, const std::uint8_t* data,
                     std::size_t dataLength) {
  Json j = {{"ok", true},          {"result", result},        {"requestOk", r.requestOk}, {"statusOk", r.statusOk},
            {"errno", r.sysErrno}, {"status", r.status},      {"value", r.result},        {"error", r.errorText}};
  // An admin command has no count of the bytes it moved: the whole buffer comes back.
  if (data && dataLength > 0) j["data"] = Base64(data, dataLength);
  return j;
}

bool NvmeReplyFromJson(const Json& j, platform::NvmeAdminReply* reply, std::uint8_t* data, std::size_t dataLength) {
  platform::NvmeAdminReply r;
  r.requestOk = Flag(j, "requestOk");
  r.statusOk = Flag(j, "statusOk");
  r.sysErrno = static_cast<int>(Int(j, "errno", 0, 4095));
  r.status = static_cast<std::uint16_t>(Int(j, "status", 0, 65535));
  r.result = static_cast<std::uint32_t>(Int(j, "value", 0, 0xFFFFFFFFLL));
  r.errorText = Text(j, "error");
  // The copied count is not kept; buffer bytes beyond what arrived keep whatever they held.
  CopyIn(j, data, dataLength);
  const bool result = Flag(j, "result");
  if (reply) *reply = std::move(r);
  return result;
}

// ---------------------------------------------------------------- base64

std::string Base64(const std::uint8_t* data, std::size_t n) {
  // Every 3 bytes give 4 characters, and a last group of 1 or 2 bytes is padded with '=': bytes
  // 4Dh 61h give "TWE=".
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (std::size_t i = 0; i < n; i += 3) {
    const std::uint32_t v = (static_cast<std::uint32_t>(data[i]) << 16) |
                            (i + 1 < n ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                            (i + 2 < n ? data[i + 2] : 0);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < n ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kB64[v & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FromBase64(const std::string& text) {
  // The text must be whole 4-character groups. '=' is accepted only in the third and fourth places
  // of the last group, and no letter may follow one.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad > 0 || (v[k] = B64Value(c)) < 0) {
        return std::nullopt;
      }
    }
    const std::uint32_t w = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<std::uint8_t>(w >> 16));
    // One '=' drops the group's last byte and two drop its last two, so "TWE=" gives 2 bytes.
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(w >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(w));
  }
  return out;
}

}  // namespace df::helper
