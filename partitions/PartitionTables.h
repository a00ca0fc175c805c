// The partition subsystem's name tables: GPT type GUIDs, MBR partition type names and boot-loader
// signatures. Each table is data in one place; the functions below only search them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace df::parts {

using Guid = std::array<std::uint8_t, 16>;  // in the on-disk GPT layout (mixed endian)

struct GptTypeRow {
  std::string_view guid;  // canonical text form
  std::string_view name;
};
// Row order is search order.
std::span<const GptTypeRow> GptTypeTable();

// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B" <-> the 16 bytes as a GPT stores them.
std::optional<Guid> GuidFromText(std::string_view text);
std::string GuidToText(std::span<const std::uint8_t> sixteen);
// Name of the first row whose GUID equals `guid` (16 bytes); empty when none.
std::string GptTypeName(std::span<const std::uint8_t> guid);

struct PartTypeRow {
  std::uint32_t code;
  std::string_view name;
};
// Plain type names; codes whose name depends on the file system are named by PartitionTypeName.
std::span<const PartTypeRow> PartTypeTable();
// The name of a partition type code: `fsCode` selects the ext variants of the Linux types, `ntfsVersion`
// follows "NTFS ", `gptType` is the GPT type name used for 0xEE records of a GPT.
std::string PartitionTypeName(std::uint32_t partType, std::uint32_t fsCode, const std::string& ntfsVersion,
                              bool isGpt, const std::string& gptType);

struct BootLoaderRow {
  std::uint16_t offset;
  std::string_view bytes;  // the bytes that must stand at `offset`
  std::string_view name;   // empty: named by BootLoaderWindowsName (byte 437)
};
// Tested in order; every matching row sets the name, so a later match replaces an earlier one.
std::span<const BootLoaderRow> BootLoaderTable();
// The name recognised in sector 0's boot code; empty when none.
std::string RecogniseBootLoader(std::span<const std::uint8_t> sector0);

}  // namespace df::parts
