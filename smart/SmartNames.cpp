/*
 * Turns an attribute identifier into its name. The default table gives the base name, or the
 * unknown-attribute text. A profile whose code equals the manufacturer code replaces that name
 * when the profile lists the identifier.
 */
#include "smart/SmartNames.h"

#include <fmt/format.h>

namespace df::smartnames {

namespace {

const AttributeName* Find(std::span<const AttributeName> table, std::uint8_t id) {
  for (const auto& e : table)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

std::string_view SmartAttributeName(std::uint8_t id, int manufacturerCode) {
  std::string_view name = kUnknownAttribute;
  if (const auto* e = Find(kDefaultNames, id)) name = e->name;
  for (const auto& profile : kProfileTables) {
    // Only the first profile with a matching code is searched. The break ends the loop even when
    // that profile lacks the identifier.
    if (profile.code != manufacturerCode) continue;
    if (const auto* e = Find(profile.names, id)) name = e->name;
    break;
  }
  return name;
}

std::string SmartAttributeDisplayName(std::uint8_t id, int manufacturerCode) {
  return fmt::format("({:02X}) {}", id, SmartAttributeName(id, manufacturerCode));
}

}  // namespace df::smartnames
