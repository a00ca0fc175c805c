#include "platform/sim/Fixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace df::sim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBridgeNames[] = {"none", "jmicron", "sat", "sunplus", "iodata", "logitec", "cypress"};

bool ReadFile(const fs::path& p, std::vector<std::uint8_t>* out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

int BusFromJson(const nlohmann::json& v, bool* ok) {
  *ok = true;
  if (v.is_number_integer()) {
    int b = v.get<int>();
    if (b >= 0 && b <= 17) return b;
    *ok = false;
    return 0;
  }
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    static const char* names[] = {"unknown", "scsi", "atapi", "ata",     "1394", "ssa",  "fibre", "usb", "raid",
                                  "iscsi",   "sas",  "sata",  "sd",      "mmc",  "virtual", "filebackedvirtual",
                                  "spaces",  "nvme"};
    for (int i = 0; i < 18; ++i)
      if (s == names[i]) return i;
  }
  *ok = false;
  return 0;
}

std::string Err(const fs::path& file, const std::string& what) { return file.string() + ": " + what; }

}  // namespace

int BridgeTypeFromName(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kBridgeNames[i]) return i;
  return -1;
}

std::optional<DriveFixture> LoadFixture(const std::string& folderStr, std::string* error) {
  auto fail = [&](const std::string& msg) -> std::optional<DriveFixture> {
    if (error) *error = msg;
    return std::nullopt;
  };
  fs::path folder(folderStr);
  DriveFixture fx;
  fx.folder = folder.string();
  fx.name = folder.filename().string();
  if (fx.name.empty()) fx.name = folder.parent_path().filename().string();

  // drive.json
  fs::path jp = folder / "drive.json";
  std::vector<std::uint8_t> raw;
  if (!ReadFile(jp, &raw)) return fail(Err(jp, "missing"));
  try {
    fx.meta = nlohmann::json::parse(raw.begin(), raw.end());
  } catch (const std::exception& e) {
    return fail(Err(jp, std::string("not valid JSON: ") + e.what()));
  }
  if (!fx.meta.is_object()) return fail(Err(jp, "not a JSON object"));
  const auto& m = fx.meta;
  try {
    if (m.contains("bridge")) {
      fx.bridge = m.at("bridge").get<std::string>();
      fx.bridgeType = BridgeTypeFromName(fx.bridge);
      if (fx.bridgeType < 0) return fail(Err(jp, "unknown bridge \"" + fx.bridge + "\""));
    }
    if (m.contains("bridge_device")) {
      int d = m.at("bridge_device").get<int>();
      if (d != 0xA0 && d != 0xB0) return fail(Err(jp, "bridge_device must be 160 or 176"));
      fx.bridgeDevice = static_cast<std::uint8_t>(d);
    }
    if (m.contains("bus")) {
      bool ok = false;
      fx.bus = BusFromJson(m.at("bus"), &ok);
      if (!ok) return fail(Err(jp, "bad bus value"));
    } else if (fx.bridgeType != 0) {
      fx.bus = 7;
    }
    if (m.contains("vendor")) fx.vendor = m.at("vendor").get<std::string>();
    if (m.contains("product")) fx.product = m.at("product").get<std::string>();
    if (m.contains("revision")) fx.revision = m.at("revision").get<std::string>();
    if (m.contains("serial")) fx.serial = m.at("serial").get<std::string>();
    if (m.contains("smart_status")) {
      fx.smartStatus = m.at("smart_status").get<std::string>();
      if (fx.smartStatus != "ok" && fx.smartStatus != "threshold-exceeded")
        return fail(Err(jp, "smart_status must be \"ok\" or \"threshold-exceeded\""));
    }
    if (m.contains("power_mode")) {
      const auto& v = m.at("power_mode");
      if (v.is_number_integer()) {
        int pm = v.get<int>();
        if (pm < 0 || pm > 255) return fail(Err(jp, "power_mode out of range"));
        fx.powerMode = static_cast<std::uint8_t>(pm);
      } else {
        std::string s = v.get<std::string>();
        if (s == "active" || s == "idle") fx.powerMode = 0xFF;
        else if (s == "standby") fx.powerMode = 0x00;
        else if (s == "idle-a") fx.powerMode = 0x81;
        else if (s == "idle-b") fx.powerMode = 0x82;
        else if (s == "idle-c") fx.powerMode = 0x83;
        else if (s == "active-idle") fx.powerMode = 0x80;
        else return fail(Err(jp, "unknown power_mode \"" + s + "\""));
      }
    }
    if (m.contains("native_max")) fx.nativeMax = m.at("native_max").get<std::uint64_t>();
    if (m.contains("sectors")) fx.sectors = m.at("sectors").get<std::uint64_t>();
    if (m.contains("image")) {
      fs::path ip = folder / m.at("image").get<std::string>();
      std::error_code ec;
      auto sz = fs::file_size(ip, ec);
      if (ec) return fail(Err(ip, "missing"));
      if (sz < 512) return fail(Err(ip, "short (" + std::to_string(sz) + " bytes, at least 512 needed)"));
      fx.imagePath = ip.string();
      // The image holds the leading bytes of the disk; `sectors`, when given, is the disk's size.
      if (!m.contains("sectors")) fx.sectors = sz / 512;
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(Err(jp, std::string("bad value: ") + e.what()));
  }

  auto need512 = [&](const char* name, std::vector<std::uint8_t>* dst, bool required) -> bool {
    fs::path p = folder / name;
    if (!fs::exists(p)) {
      if (required) {
        if (error) *error = Err(p, "missing");
        return false;
      }
      return true;
    }
    if (!ReadFile(p, dst)) {
      if (error) *error = Err(p, "unreadable");
      return false;
    }
    if (dst->size() != 512) {
      if (error) *error = Err(p, (dst->size() < 512 ? "short (" : "wrong size (") + std::to_string(dst->size()) +
                                     " bytes, 512 expected)");
      return false;
    }
    return true;
  };
  if (!need512("identify.bin", &fx.identify, true)) return std::nullopt;
  if (!need512("smart-data.bin", &fx.smartData, false)) return std::nullopt;
  if (!need512("smart-thresholds.bin", &fx.smartThresholds, false)) return std::nullopt;
  if (!need512("dco.bin", &fx.dco, false)) return std::nullopt;
  if (!need512("sct-temp-history.bin", &fx.sctTempHistory, false)) return std::nullopt;

  // log-XX.bin
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(folder)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  for (const auto& p : entries) {
    std::string n = p.filename().string();
    if (n.size() != 10 || n.rfind("log-", 0) != 0 || n.substr(6) != ".bin") continue;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int h = hex(n[4]), l = hex(n[5]);
    if (h < 0 || l < 0) {
      if (error) *error = Err(p, "log file name must be log-XX.bin with two upper-case hexadecimal digits");
      return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    if (!ReadFile(p, &data)) {
      if (error) *error = Err(p, "unreadable");
      return std::nullopt;
    }
    if (data.empty() || data.size() % 512 != 0) {
      if (error) *error = Err(p, "short (" + std::to_string(data.size()) + " bytes, a multiple of 512 expected)");
      return std::nullopt;
    }
    fx.logs[h * 16 + l] = std::move(data);
  }
  return fx;
}

std::vector<DriveFixture> LoadFixtures(const std::string& dirStr, std::string* error) {
  fs::path dir(dirStr);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (error) *error = dir.string() + ": not a folder";
    return {};
  }
  std::vector<DriveFixture> out;
  if (fs::exists(dir / "drive.json")) {
    auto fx = LoadFixture(dir.string(), error);
    if (!fx) return {};
    out.push_back(std::move(*fx));
    return out;
  }
  std::vector<fs::path> subs;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_directory()) subs.push_back(e.path());
  std::sort(subs.begin(), subs.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& s : subs) {
    auto fx = LoadFixture(s.string(), error);
    if (!fx) return {};
    out.push_back(std::move(*fx));
  }
  if (out.empty()) {
    if (error) *error = dir.string() + ": no drive folders (no drive.json found)";
    return {};
  }
  if (out.size() > 256) {
    if (error) *error = dir.string() + ": more than 256 drive folders";
    return {};
  }
  return out;
}

}  // namespace df::sim
