// The partition information page as a model: sections and framed "caption: value" rows, plus the
// state of the page's buttons. The window draws it; the command line and JSON print it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace df {

class PartitionFacts;

struct PageRow {
  enum class Kind { Section, Row, Gap };
  Kind kind = Kind::Row;
  std::string caption;
  std::string value;
  bool framed = true;
};

struct PartitionPageModel {
  int partition = 0;                 // 1-based
  std::vector<PageRow> rows;
  // The "change" button beside the "Partition Label" row (label change through Partition_SetName):
  // only a mounted volume can be renamed.
  bool changeButton = false;
  // What the label box starts with: the volume's label, empty when it has none.
  std::string labelPreset;
  // Tool button 5: the sector view at the partition's first sector.
  bool vbrButton = true;
  std::uint64_t vbrTarget = 0;
  // Tool button 6: "MFT" for NTFS, "FAT" for FAT; empty caption = keeps its earlier state.
  std::string sixCaption;
  bool sixHasTarget = false;         // only NTFS and FAT32 lead somewhere
  std::uint64_t sixTarget = 0;       // absolute sector the sector view opens at
};

// Builds the page of partition `p` (1-based); `hideSerial` masks the "Serial" row of the volume.
PartitionPageModel BuildPartitionPage(const PartitionFacts& drive, int p, bool hideSerial);


}  // namespace df
