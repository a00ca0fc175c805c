// Who made a drive, and which S.M.A.R.T. profile fits it: name tests, attribute signatures, maker rules.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace df::maker {

struct MakerInput {
  std::string product, vendor, firmware;
  std::uint16_t rotationWord = 0;        // IDENTIFY word 217
  std::array<std::uint8_t, 30> ids{};   // attribute identifiers of slots 1..30 (0 = empty)
};

struct MakerResult {
  int manufactor = 0;
  int makerCode = 0;
  bool isSSD = false;
  std::optional<int> powerOnUnit;          // set when a rule chose a unit
  std::optional<float> temperatureFactor;  // set by the ADATA rule
  std::optional<double> powerOnFactor;     // set by the Plextor rule
};

// `manufactor` is the code to start from (normally 0 after the reset).
MakerResult DetectManufacturer(const MakerInput& in, int manufactor = 0);

// Whether the slot identifiers start with this signature.
bool SignatureMatches(const std::array<int, 13>& sig, const std::array<std::uint8_t, 30>& ids);

std::string MakerText(int code);  // "n/a" for codes without a maker
std::string MakerUrl(int code);   // empty for codes without an address

}  // namespace df::maker
