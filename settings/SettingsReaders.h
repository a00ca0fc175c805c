// Typed readers over the settings store: each key read with its own default and encoding.
#pragma once
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ISettings.h"
#include "settings/SettingConversions.h"
#include "settings/SettingsKeys.h"

namespace df {

// The stored text of a key, or its default from the key table (empty for a key the table lacks).
inline std::string ReadText(const ISettings& store, std::string_view key) {
  const SettingKey* k = FindSettingKey(key);
  return store.Get(std::string(key), k ? std::string(k->defaultText) : std::string());
}

// A flag; a stored text that does not convert gives the key's default.
inline bool ReadFlag(const ISettings& store, std::string_view key) {
  const SettingKey* k = FindSettingKey(key);
  const bool def = k ? FlagFromText(std::string(k->defaultText), false) : false;
  return FlagFromText(ReadText(store, key), def);
}

// A whole number within the key's range; nullopt when the stored text does not convert, so the
// caller keeps its own design value.
inline std::optional<long> ReadNumber(const ISettings& store, std::string_view key) {
  const SettingKey* k = FindSettingKey(key);
  return WholeNumberFromText(ReadText(store, key), k ? k->minimum : LONG_MIN, k ? k->maximum : LONG_MAX);
}
inline long ReadNumber(const ISettings& store, std::string_view key, long fallback) {
  return ReadNumber(store, key).value_or(fallback);
}

// A number with fraction (the font size); nullopt when it does not convert.
inline std::optional<double> ReadReal(const ISettings& store, std::string_view key) {
  return NumberFromText(ReadText(store, key));
}

// A size in twips (single precision); nullopt when it does not convert.
inline std::optional<float> ReadSize(const ISettings& store, std::string_view key) {
  const auto n = NumberFromText(ReadText(store, key));
  if (!n || std::fabs(*n) > 3.4028234663852886e38) return std::nullopt;  // beyond single precision
  return static_cast<float>(*n);
}

// The main window's stored geometry in twips. A value that does not convert stays nullopt (the
// window keeps its design value), and then the splitter goes to 5000.
struct WindowGeometrySettings {
  std::optional<float> width, height, left, top;
  float splitterY = kSplitterFallbackTwips;
};

inline WindowGeometrySettings ReadWindowGeometry(const ISettings& store) {
  WindowGeometrySettings g;
  g.width = ReadSize(store, "WndW");
  g.height = ReadSize(store, "WndH");
  g.left = ReadSize(store, "Left");
  g.top = ReadSize(store, "Top");
  const auto splitter = ReadSize(store, "SplitterY");
  if (g.width && g.height && g.left && g.top && splitter) g.splitterY = *splitter;
  return g;
}

}  // namespace df
