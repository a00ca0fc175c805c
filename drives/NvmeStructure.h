// The structure viewer's tables for an NVMe drive: the fields of Identify Controller (CNS 01h) and
// Identify Namespace (CNS 00h) byte range by byte range, and the optional commands and features they
// announce. Pure functions over the pages as the controller sent them.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "drives/Bytes.h"
#include "drives/StructureView.h"

namespace df::structure {

// How a field's bytes are shown.
enum class FieldKind {
  Hex,      // little-endian number, hexadecimal with 0x
  Decimal,  // little-endian number
  Text,     // ASCII, trailing blanks cut
  Oui,      // three bytes, least significant first: 00-1B-44
  Version,  // VER: 1.4, 1.3.1
  Kelvin,   // a temperature in kelvin: "353 K (80 °C)", "0 (not reported)"
  Bytes128, // a 128-bit byte count
  Blocks,   // a 64-bit count of logical blocks
  HexBytes, // the bytes in order, hexadecimal
};

struct NvmeField {
  int offset;
  int length;
  const char* name;
  FieldKind kind;
};

// The fields of the two pages in their order.
std::span<const NvmeField> ControllerFields();
std::span<const NvmeField> NamespaceFields();
// The text of one field of a page ("" when the page is too short).
std::string FieldValue(const NvmeField& f, Bytes page);

// Identify Controller and Namespace, one table: a heading row per page, then one row per field,
// then the power states and LBA formats the page lists. A page that was not read shows why.
void NvmeIdentifyTable(View& v, const Inputs& in);
// The optional admin and NVM commands and features of Identify Controller, "Yes" or "No" each.
void NvmeFeatureList(View& v, const Inputs& in);

}  // namespace df::structure
