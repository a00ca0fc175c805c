// What a drive's tray icon shows: the temperature as text in its colour, and the tip.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace df::monitoring {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

struct TrayFace {
  std::string text;  // the temperature in °C, or "--" when the drive reports none
  Rgb8 colour;       // blue for "--", red above the alert limit, green otherwise
};

inline TrayFace TrayFaceFor(std::optional<int> celsius, int alertLimit) {
  if (!celsius) return {"--", {0, 0, 255}};
  if (*celsius > alertLimit) return {std::to_string(*celsius), {255, 0, 0}};
  return {std::to_string(*celsius), {0, 255, 0}};
}

// The tip: product, ": ", temperature text; a sleeping drive says so (its values are the last read).
inline std::string TrayTip(const std::string& product, const std::string& temperatureText, bool sleeping) {
  std::string tip = product + ": " + (temperatureText.empty() ? std::string("--") : temperatureText);
  if (sleeping) tip += " (sleeping)";
  return tip.size() > 127 ? tip.substr(0, 127) : tip;
}

}  // namespace df::monitoring
