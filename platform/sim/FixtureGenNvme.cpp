// The NVMe part of mkfixture: identify pages and log pages of a simulated NVMe controller from a
// readable description (format in demo/README.md).
#include "platform/sim/FixtureGenNvme.h"

#include <cstdio>
#include <stdexcept>

namespace df::sim {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Thrown by every check below and caught, together with any other std::exception, in
// BuildNvmeFixtureFiles, which turns it into the error text.
struct GenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using u128 = unsigned __int128;

// A JSON number, or a decimal / 0x-hexadecimal text up to 128 bits (the health counters).
u128 Num(const json& v, const std::string& what) {
  // Non-negative JSON integers pass straight through as 64-bit values; negative and fractional
  // numbers fall through to the throw at the end.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) return v.get<std::uint64_t>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    // A bare "0x" is not taken as a prefix: it stays decimal text and then fails on the 'x'. Only
    // a prefix followed by at least one digit counts as hexadecimal.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s = s.substr(2);
    // The length caps of 32 hexadecimal and 39 decimal digits refuse longer text before any digit
    // is parsed.
    if (!s.empty() && s.size() <= (hex ? 32u : 39u)) {
      u128 n = 0;
      bool ok = true;
      for (char c : s) {
        // Maps one character to its digit value, or to -1. Letters count only in hexadecimal text,
        // so "1A" is refused as decimal.
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) { ok = false; break; }
        const u128 next = n * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // If multiplying wrapped past 128 bits, dividing back no longer gives the previous value,
        // so the text is refused.
        if (next / (hex ? 16 : 10) != n) { ok = false; break; }  // beyond 128 bits
        n = next;
      }
      if (ok) return n;
    }
  }
  // Reached for negative or fractional numbers, booleans, arrays, empty or non-digit text and
  // overlong values; the message carries the offending JSON.
  throw GenError("bad number for " + what + ": " + v.dump());
}

// Absent keys, or a holder that is not an object, yield `def` without any range check, so callers
// pick defaults that already fit. Present values above `max` throw.
u128 Get(const json& o, const char* key, u128 def, u128 max = ~static_cast<u128>(0)) {
  if (!o.is_object() || !o.contains(key)) return def;
  const u128 v = Num(o.at(key), key);
  if (v > max) throw GenError(std::string("value of ") + key + " out of range");
  return v;
}

// Little-endian: byte i holds bits 8i..8i+7 of v, so PutLe(b, 0, 0x1234, 2) writes 34 12. Bits
// beyond n bytes are dropped.
void PutLe(Bytes& b, std::size_t off, u128 v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fills exactly n bytes, padding with spaces rather than zeros; a model "ABC" in a 40-byte field
// gives ABC followed by 37 spaces.
void PutText(Bytes& b, std::size_t off, std::size_t n, const std::string& s) {
  if (s.size() > n) throw GenError("text longer than " + std::to_string(n) + " characters: " + s);
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(i < s.size() ? s[i] : ' ');
}

// Converts whole degrees Celsius to Kelvin by adding 273, and the range keeps the result inside 16
// bits: -273 gives 0 and 65262 gives 65535. Absent keys give 0.
std::uint16_t Kelvin(const json& o, const char* key) {
  if (!o.is_object() || !o.contains(key)) return 0;
  const json& v = o.at(key);
  if (!v.is_number_integer()) throw GenError(std::string(key) + " must be whole degrees Celsius");
  const auto c = v.get<std::int64_t>();
  if (c < -273 || c > 65535 - 273) throw GenError(std::string(key) + " out of range");
  return static_cast<std::uint16_t>(c + 273);
}

// True only when the array holds that exact string. Non-strings and non-arrays are ignored, so a
// misspelt capability just leaves its bit clear.
bool Has(const json& list, const char* name) {
  if (!list.is_array()) return false;
  for (const auto& v : list)
    if (v.is_string() && v.get<std::string>() == name) return true;
  return false;
}

// "bytes": {"offset": value or [values]} overrides, as for the ATA pages.
void ApplyBytes(Bytes& b, const json& o) {
  // Runs after each page's computed fields, so these overrides win over them.
  if (!o.is_object() || !o.contains("bytes")) return;
  for (const auto& [k, v] : o.at("bytes").items()) {
    // Object keys are text, so Num parses the offset like a string value: "256" and "0x100" both
    // mean byte 256.
    const auto off = static_cast<std::size_t>(Num(json(k), "bytes offset"));
    std::vector<u128> vals;
    if (v.is_array())
      for (const auto& x : v) vals.push_back(Num(x, "bytes value"));
    else
      vals.push_back(Num(v, "bytes value"));
    // An array fills consecutive bytes from the offset, and only the low byte of each value is
    // stored. The bounds check is made per byte, so a run crossing the page end throws.
    for (std::size_t i = 0; i < vals.size(); ++i) {
      if (off + i >= b.size()) throw GenError("bytes offset " + k + " beyond the page");
      b[off + i] = static_cast<std::uint8_t>(vals[i]);
    }
  }
}

// Builds the 4096-byte controller identify page; every field is zero unless it is described.
Bytes IdentifyController(const json& c) {
  Bytes b(4096, 0);
  PutLe(b, 0, Get(c, "pci_vendor", 0, 0xFFFF), 2);
  PutLe(b, 2, Get(c, "pci_subsystem_vendor", 0, 0xFFFF), 2);
  PutText(b, 4, 20, c.value("serial", std::string()));
  PutText(b, 24, 40, c.value("model", std::string()));
  PutText(b, 64, 8, c.value("firmware", std::string()));
  PutLe(b, 73, Get(c, "ieee_oui", 0, 0xFFFFFF), 3);
  PutLe(b, 78, Get(c, "controller_id", 0, 0xFFFF), 2);
  // "version": "1.4" or "1.3.1"
  const std::string ver = c.value("version", std::string("1.4"));
  unsigned major = 0, minor = 0, tertiary = 0;
  if (std::sscanf(ver.c_str(), "%u.%u.%u", &major, &minor, &tertiary) < 2) throw GenError("bad version " + ver);
  // Packs the version as major<<16 | minor<<8 | tertiary: "1.4" gives 0x00010400 and "1.3.1" gives
  // 0x00010301. sscanf needs at least major and minor.
  PutLe(b, 80, (static_cast<u128>(major) << 16) | (minor << 8) | tertiary, 4);
  const json oacs = c.value("admin_commands", json::array());
  // Each named admin command sets one bit of this 16-bit field; unknown names are ignored.
  std::uint16_t o = 0;
  if (Has(oacs, "security")) o |= 0x01;
  if (Has(oacs, "format")) o |= 0x02;
  if (Has(oacs, "firmware")) o |= 0x04;
  if (Has(oacs, "namespaces")) o |= 0x08;
  if (Has(oacs, "self_test")) o |= 0x10;
  PutLe(b, 256, o, 2);
  PutLe(b, 261, Get(c, "log_page_attributes", 0, 0xFF), 1);
  // Stored zero-based, so 64 entries are written as 63. Get's range has no lower bound, hence the
  // explicit zero check.
  const u128 entries = Get(c, "error_log_entries", 1, 256);
  if (entries == 0) throw GenError("error_log_entries must be 1..256");
  PutLe(b, 262, entries - 1, 1);
  PutLe(b, 266, Kelvin(c, "warning_temp_c"), 2);
  PutLe(b, 268, Kelvin(c, "critical_temp_c"), 2);
  // A full 16-byte field, so total_capacity may exceed 64 bits when it is given as text.
  PutLe(b, 280, Get(c, "total_capacity", 0), 16);
  PutLe(b, 316, Get(c, "extended_self_test_minutes", 0, 0xFFFF), 2);
  const json sani = c.value("sanitize", json::array());
  PutLe(b, 328, (Has(sani, "crypto_erase") ? 1 : 0) | (Has(sani, "block_erase") ? 2 : 0) | (Has(sani, "overwrite") ? 4 : 0), 4);
  // Each byte packs the maximum size in the high nibble and the required size in the low nibble,
  // as powers of two: 0x66 is 2^6 = 64 and 0x44 is 2^4 = 16.
  PutLe(b, 512, 0x66, 1);  // SQES / CQES: 64- and 16-byte entries
  PutLe(b, 513, 0x44, 1);
  // One namespace unless described otherwise.
  PutLe(b, 516, Get(c, "namespaces", 1, 0xFFFFFFFF), 4);
  const json oncs = c.value("nvm_commands", json::array());
  PutLe(b, 520, (Has(oncs, "compare") ? 0x01 : 0) | (Has(oncs, "write_uncorrectable") ? 0x02 : 0) |
                    (Has(oncs, "dataset_management") ? 0x04 : 0) | (Has(oncs, "write_zeroes") ? 0x08 : 0),
        2);
  PutLe(b, 525, c.value("volatile_write_cache", false) ? 1 : 0, 1);
  ApplyBytes(b, c);
  return b;
}

// Size, capacity and utilization are 64-bit block counts; capacity and utilization default to size
// when absent.
Bytes IdentifyNamespace(const json& n) {
  Bytes b(4096, 0);
  const u128 size = Get(n, "size", 0, ~0ull);
  PutLe(b, 0, size, 8);
  PutLe(b, 8, Get(n, "capacity", size, ~0ull), 8);
  PutLe(b, 16, Get(n, "utilization", size, ~0ull), 8);
  // Without "formats" a single 512-byte format is assumed. The count is stored zero-based at byte
  // 25.
  const json formats = n.value("formats", json::array({json{{"data_size", 512}}}));
  if (!formats.is_array() || formats.empty() || formats.size() > 16) throw GenError("formats: 1..16 entries expected");
  PutLe(b, 25, formats.size() - 1, 1);
  // format_in_use must index an entry of the list; with one format, only 0 passes.
  const u128 inUse = Get(n, "format_in_use", 0, 15);
  if (inUse >= formats.size()) throw GenError("format_in_use names no format");
  PutLe(b, 26, inUse, 1);
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const u128 size = Get(formats[i], "data_size", 512);
    unsigned shift = 0;
    while (shift < 31 && (u128{1} << shift) < size) ++shift;
    if ((u128{1} << shift) != size) throw GenError("data_size must be a power of two");
    // Descriptor layout: metadata bytes in bits 0-15, size exponent in bits 16-23, performance
    // hint in bits 24-25. A 512-byte format without metadata gives 0x00090000.
    const u128 d = Get(formats[i], "metadata", 0, 0xFFFF) | (static_cast<u128>(shift) << 16) |
                   (Get(formats[i], "performance", 0, 3) << 24);
    PutLe(b, 128 + 4 * i, d, 4);
  }
  // EUI-64: an IEEE identifier, most significant byte first.
  const u128 eui = Get(n, "eui64", 0, ~0ull);
  // Written big-endian, unlike the other fields: eui64 0x0011223344556677 puts 00 at byte 120 and
  // 77 at byte 127.
  for (std::size_t i = 0; i < 8; ++i) b[120 + i] = static_cast<std::uint8_t>(eui >> (8 * (7 - i)));
  ApplyBytes(b, n);
  return b;
}

// Builds the 512-byte health page. Absent keys leave zero, except available_spare (100) and
// spare_threshold (10).
Bytes HealthLog(const json& h) {
  Bytes b(512, 0);
  PutLe(b, 0, Get(h, "critical_warning", 0, 0xFF), 1);
  PutLe(b, 1, Kelvin(h, "temperature_c"), 2);
  PutLe(b, 3, Get(h, "available_spare", 100, 0xFF), 1);
  PutLe(b, 4, Get(h, "spare_threshold", 10, 0xFF), 1);
  PutLe(b, 5, Get(h, "percentage_used", 0, 0xFF), 1);
  static constexpr std::pair<const char*, std::size_t> kCounters[] = {
      {"data_units_read", 32}, {"data_units_written", 48}, {"host_reads", 64},        {"host_writes", 80},
      {"busy_minutes", 96},    {"power_cycles", 112},      {"power_on_hours", 128},   {"unsafe_shutdowns", 144},
      {"media_errors", 160},   {"error_log_entries", 176}};
  // Each counter is a 16-byte little-endian field, which is why Num reads up to 128 bits.
  for (const auto& [key, off] : kCounters) PutLe(b, off, Get(h, key, 0), 16);
  PutLe(b, 192, Get(h, "warning_temp_minutes", 0, 0xFFFFFFFF), 4);
  PutLe(b, 196, Get(h, "critical_temp_minutes", 0, 0xFFFFFFFF), 4);
  const json sensors = h.value("sensors_c", json::array());
  if (!sensors.is_array() || sensors.size() > 8) throw GenError("sensors_c: at most 8 temperatures");
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    // Wraps the array element in an object so Kelvin's checks and message apply to each sensor; 35
    // becomes 308 at byte 200+2i.
    const json one = {{"t", sensors[i]}};
    PutLe(b, 200 + 2 * i, Kelvin(one, "t"), 2);
  }
  ApplyBytes(b, h);
  return b;
}

// `entries` comes from the controller's error_log_entries, at 64 bytes per entry. Slots not listed
// stay zero.
Bytes ErrorLog(const json& list, std::size_t entries) {
  Bytes b(entries * 64, 0);
  if (!list.is_array() || list.size() > entries) throw GenError("error_log: more entries than the controller holds");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    const std::size_t off = i * 64;
    PutLe(b, off, Get(e, "error_count", 1, ~0ull), 8);
    PutLe(b, off + 8, Get(e, "sqid", 0, 0xFFFF), 2);
    PutLe(b, off + 10, Get(e, "cmdid", 0, 0xFFFF), 2);
    // The 15-bit status is shifted up one bit, leaving bit 0 of the field clear.
    PutLe(b, off + 12, Get(e, "status", 0, 0x7FFF) << 1, 2);
    // Defaults to 0xFFFF rather than 0 when absent.
    PutLe(b, off + 14, Get(e, "parameter_location", 0xFFFF, 0xFFFF), 2);
    PutLe(b, off + 16, Get(e, "lba", 0, ~0ull), 8);
    PutLe(b, off + 24, Get(e, "nsid", 0, 0xFFFFFFFF), 4);
    PutLe(b, off + 29, Get(e, "transport_type", 0, 0xFF), 1);
  }
  return b;
}

// 564 bytes: a 4-byte header, then 20 result slots of 28 bytes each.
Bytes SelfTestLog(const json& list) {
  Bytes b(564, 0);
  if (!list.is_array() || list.size() > 20) throw GenError("self_tests: at most 20 results");
  for (std::size_t i = 0; i < 20; ++i) {
    const std::size_t off = 4 + i * 28;
    if (i >= list.size()) {
      b[off] = 0x0F;  // entry not used
      continue;
    }
    const json& t = list[i];
    const std::string code = t.value("code", std::string("short"));
    // Test codes are short 1, extended 2 and vendor 0xE, packed into the high nibble with the
    // result in the low nibble. The result is capped at 0xE because 0xF marks an unused slot.
    const unsigned c = code == "short" ? 1 : code == "extended" ? 2 : code == "vendor" ? 0xE : 0xFF;
    if (c == 0xFF) throw GenError("self-test code must be short, extended or vendor");
    b[off] = static_cast<std::uint8_t>((c << 4) | static_cast<unsigned>(Get(t, "result", 0, 0xE)));
    b[off + 1] = static_cast<std::uint8_t>(Get(t, "segment", 0, 0xFF));
    std::uint8_t valid = 0;
    // Validity bits follow from the keys' presence, not their values, so "nsid": 0 still marks the
    // namespace as valid.
    if (t.contains("nsid")) valid |= 0x01;
    if (t.contains("failing_lba")) valid |= 0x02;
    b[off + 2] = valid;
    PutLe(b, off + 4, Get(t, "power_on_hours", 0, ~0ull), 8);
    PutLe(b, off + 12, Get(t, "nsid", 0, 0xFFFFFFFF), 4);
    PutLe(b, off + 16, Get(t, "failing_lba", 0, ~0ull), 8);
  }
  return b;
}

}  // namespace

// True only when drive.kind is "nvme"; a missing kind counts as not NVMe.
bool IsNvmeDescription(const json& d) {
  return d.is_object() && d.contains("drive") && d.at("drive").is_object() &&
         d.at("drive").value("kind", std::string()) == "nvme";
}

// Builds every page before returning. Any exception, including a lookup failure such as a missing
// "drive", empties the result and fills *error when it is given.
std::map<std::string, Bytes> BuildNvmeFixtureFiles(const json& d, std::string* error) {
  std::map<std::string, Bytes> files;
  try {
    if (!d.contains("identify_controller")) throw GenError("NVMe description has no \"identify_controller\"");
    json drive = d.at("drive");
    const json& ctrl = d.at("identify_controller");
    files["identify-ctrl.bin"] = IdentifyController(ctrl);
    if (d.contains("identify_namespace")) files["identify-ns.bin"] = IdentifyNamespace(d.at("identify_namespace"));
    // The health page is always made, from an empty object when "health" is absent.
    files["log-02.bin"] = HealthLog(d.value("health", json::object()));
    // Read again from the controller description, so the error log has the same slot count as the
    // one written to byte 262.
    const auto entries = static_cast<std::size_t>(Get(ctrl, "error_log_entries", 1, 256));
    if (d.contains("error_log")) files["log-01.bin"] = ErrorLog(d.at("error_log"), entries);
    if (d.contains("self_tests")) files["log-06.bin"] = SelfTestLog(d.at("self_tests"));
    // drive.json is the "drive" object serialised again with two-space indentation and a final
    // newline.
    std::string text = drive.dump(2) + "\n";
    files["drive.json"] = Bytes(text.begin(), text.end());
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return {};
  }
  return files;
}

}  // namespace df::sim
