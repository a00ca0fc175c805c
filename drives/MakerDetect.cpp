/*
 * Works out a drive's maker code, its solid-state flag and adjustments to its S.M.A.R.T. values
 * from its product, vendor and firmware texts, its rotation word and its attribute identifiers.
 * DetectManufacturer runs the table name tests first, then the attribute signatures, then the
 * ADATA and Plextor rules, and each stage may overwrite the code set before it. makerCode keeps
 * only the code reached by the name tests, so the two codes differ when a later stage changed it.
 * MakerText and MakerUrl turn a code into display text by linear search.
 */
#include "drives/MakerDetect.h"

#include <cstdlib>

#include "drives/MakerTables.h"
#include "drives/TextHelpers.h"

namespace df::maker {

namespace {

// The number at the start of a text as the classic Val function reads it: blanks (space, tab,
// line feed) are skipped anywhere, then a sign, digits, one decimal point and an exponent (E or D)
// are taken; "&H" and "&O" introduce hexadecimal and octal integers. "05x" -> 5, "1E3" -> 1000,
// "" -> 0.
double ValOf(const std::string& text) {
  // Blanks are dropped everywhere before parsing, so "1 2" reads as 12.
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == '&') {
    // OR 0x20 lowercases an ASCII letter, and any letter after '&' other than h or o gives 0.
    const char kind = static_cast<char>(s[1] | 0x20);
    const int base = kind == 'h' ? 16 : kind == 'o' ? 8 : 0;
    if (base == 0) return 0;
    double v = 0;
    for (i = 2; i < s.size(); ++i) {
      const char c = static_cast<char>(s[i] | 0x20);
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
      // A character that is not a hex digit gets 99, so the first digit too big for the base ends
      // the number: "&H1G" gives 1 and "&O78" gives 7.
      if (d >= base) break;
      v = v * base + d;
    }
    return v;
  }
  std::string number;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      number += s[i];
      digits = true;
    } else if (s[i] == '.' && !point) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point has no digits and reads as 0.
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    const std::size_t firstDigit = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - firstDigit < 4) exponent += s[j++];
    if (j > firstDigit) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

// Slot i is compared with entry i. A signature of 13 entries with no kEnd must match all 13 slots,
// and one with kEnd needs only the entries before it, so {187, 0, kEnd} matches any ids that start
// with 187, 0.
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
  // Word 217 with the value 1 is the ATA code for a non-rotating medium.
  r.isSSD = in.rotationWord == 1;

  const std::string p = LowerAscii(in.product), v = LowerAscii(in.vendor);
  for (const auto& t : tables::kNameTests) {
    // Both texts are lowercased, so the prefixes match regardless of case.
    const bool pm = p.compare(0, t.prefix.size(), t.prefix) == 0 && p.size() >= t.prefix.size();
    const bool vm = v.compare(0, t.prefix.size(), t.prefix) == 0 && v.size() >= t.prefix.size();
    bool hit = t.field == tables::NameField::Product  ? pm
               : t.field == tables::NameField::Vendor ? vm
                                                      : (pm || vm);
    // The HM check runs on the original product text and is case-sensitive.
    if (t.condition == tables::NameCondition::ProductContainsHM) hit = hit && in.product.find("HM") != std::string::npos;
    // This sees the flag as earlier rows left it, including rows marked ssd.
    if (t.condition == tables::NameCondition::IsSSD) hit = hit && r.isSSD;
    if (!hit) continue;
    if (t.code >= 0) r.manufactor = t.code;
    if (t.unit >= 0) r.powerOnUnit = t.unit;
    if (t.ssd) r.isSSD = true;
  }

  // makerCode is fixed here, so signatures and the rules below change only manufactor;
  // Drive_SSDController reads any difference between the two.
  r.makerCode = r.manufactor;

  for (const auto& s : tables::kSignatures) {
    if (!SignatureMatches(s.ids, in.ids)) continue;
    r.isSSD = true;
    r.manufactor = s.code;
    if (s.unit >= 0) r.powerOnUnit = s.unit;
  }

  // This overrides any signature code.
  if (ContainsNoCase(in.product, "ADATA SSD")) {
    r.manufactor = 23;
    if (in.firmware == "3.4.6") r.temperatureFactor = 0.5f;
  }

  // Code 24 reached through a signature also enters this rule.
  if (ContainsNoCase(in.product, "Plextor") || ContainsNoCase(in.vendor, "Plextor") || r.manufactor == 24) {
    r.manufactor = 24;
    // The search starts at 1, so a dot in the first position is not taken as the separator.
    const auto dot = in.firmware.find('.', 1);
    if (ContainsNoCase(in.product, "M2P") && dot != std::string::npos) {
      const double a = ValOf(in.firmware.substr(0, dot));
      const double b = ValOf(in.firmware.substr(dot + 1));
      // Firmware "1.05" gives a=1, b=5 and the factor 1/6; "1.06" gives b=6 and no factor.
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
