#include "drives/MakerDetect.h"

#include "drives/MakerTables.h"
#include "drives/TextHelpers.h"

namespace df::maker {

namespace {

// Leading integer of a text as a number reader takes it ("05x" -> 5, "" -> 0).
long LeadingNumber(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

bool SignatureMatches(const std::array<int, 13>& sig, const std::array<std::uint8_t, 30>& ids) {
  for (std::size_t i = 0; i < sig.size(); ++i) {
    if (sig[i] == tables::kEnd) return true;
    if (sig[i] == tables::kAny) continue;
    if (ids[i] != sig[i]) return false;
  }
  return true;
}

MakerResult DetectManufacturer(const MakerInput& in, int manufactor) {
  MakerResult r;
  r.manufactor = manufactor;
  r.isSSD = in.rotationWord == 1;

  const std::string p = LowerAscii(in.product), v = LowerAscii(in.vendor);
  for (const auto& t : tables::kNameTests) {
    const bool pm = p.compare(0, t.prefix.size(), t.prefix) == 0 && p.size() >= t.prefix.size();
    const bool vm = v.compare(0, t.prefix.size(), t.prefix) == 0 && v.size() >= t.prefix.size();
    bool hit = t.field == tables::NameField::Product  ? pm
               : t.field == tables::NameField::Vendor ? vm
                                                      : (pm || vm);
    if (t.condition == tables::NameCondition::ProductContainsHM) hit = hit && in.product.find("HM") != std::string::npos;
    if (t.condition == tables::NameCondition::IsSSD) hit = hit && r.isSSD;
    if (!hit) continue;
    if (t.code >= 0) r.manufactor = t.code;
    if (t.unit >= 0) r.powerOnUnit = t.unit;
    if (t.ssd) r.isSSD = true;
  }

  r.makerCode = r.manufactor;

  for (const auto& s : tables::kSignatures) {
    if (!SignatureMatches(s.ids, in.ids)) continue;
    r.isSSD = true;
    r.manufactor = s.code;
    if (s.unit >= 0) r.powerOnUnit = s.unit;
  }

  if (ContainsNoCase(in.product, "ADATA SSD")) {
    r.manufactor = 23;
    if (in.firmware == "3.4.6") r.temperatureFactor = 0.5f;
  }

  if (ContainsNoCase(in.product, "Plextor") || ContainsNoCase(in.vendor, "Plextor") || r.manufactor == 24) {
    r.manufactor = 24;
    const auto dot = in.firmware.find('.', 1);
    if (ContainsNoCase(in.product, "M2P") && dot != std::string::npos) {
      const long a = LeadingNumber(in.firmware.substr(0, dot));
      const long b = LeadingNumber(in.firmware.substr(dot + 1));
      if (a == 1 && b < 6) r.powerOnFactor = 1.0 / 6.0;
    }
  }
  return r;
}

std::string MakerText(int code) {
  for (const auto& m : tables::kMakerTexts)
    if (m.code == code) return std::string(m.text);
  return "n/a";
}

std::string MakerUrl(int code) {
  for (const auto& m : tables::kMakerUrls)
    if (m.code == code) return std::string(m.url);
  return {};
}

}  // namespace df::maker
