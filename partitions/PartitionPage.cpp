/*
 * Turns the facts about one partition into a page model: a list of section, row and gap entries,
 * and the targets and captions for the page's buttons. The rows come in a fixed order: general
 * partition facts, then an optional GPT entry section, then the volume boot record section, whose
 * rows depend on whether the volume is NTFS, FAT or neither. The lambdas append to the model's row
 * list, so rows appear in the order the code calls them.
 */
#include "partitions/PartitionPage.h"

#include <fmt/format.h>

#include "drives/TextHelpers.h"
#include "partitions/PartitionFacts.h"

namespace df {

// Section and gap entries are unframed and row entries are framed, so anything that renders the
// model can tell the three kinds apart by `kind` alone.
PartitionPageModel BuildPartitionPage(const PartitionFacts& d, int p, bool hideSerial) {
  PartitionPageModel m;
  m.partition = p;
  auto section = [&](const std::string& t) { m.rows.push_back({PageRow::Kind::Section, t, "", false}); };
  auto row = [&](const std::string& c, const std::string& v) { m.rows.push_back({PageRow::Kind::Row, c, v, true}); };
  auto gap = [&] { m.rows.push_back({PageRow::Kind::Gap, "", "", false}); };
  // With no partition at `p`, the model has only its number set, no rows and all button fields at
  // their defaults.
  if (!d.PartitionAt(p)) return m;

  section("Partition Information");
  m.vbrTarget = d.Partition_StartSector(p);
  m.changeButton = !d.Partition_MountPoint(p).empty();
  m.labelPreset = TrimSpaces(d.PartitionAt(p)->VolumeLabel);
  row("Partition Char", d.Partition_DriveChar(p));
  row("Partition Label", d.Partition_Label(p));
  row("Partition MountPoint", d.Partition_MountPoint(p));
  row("Partitiontype", d.Partition_Extended(p) ? "Extended" : "Primary");
  if (d.Partition_Bootable(p)) {
    row("Boot-Partition", "Yes");
    row("Installed OS", d.Partition_InstalledOS(p));
  } else {
    row("Boot-Partition", "No");
  }
  row("Filesystem", d.Partition_Filesystem(p));
  row("Offset", d.Partition_StartOffset(p));
  row("Size", d.Partition_Size(p));
  row("Free", d.Partition_FreeBytes(p));
  row("Start Sector", std::to_string(d.Partition_StartSector(p)));
  row("Size in Sectors", d.Partition_SizeInSectors(p));
  const std::string serial = d.Partition_Serial(p);
  row("Serial", hideSerial ? MaskSerialText(serial) : serial);
  // The record's own problem text, for example an overlap found by the layout check, appears only
  // when it is not empty.
  if (const auto& prob = d.PartitionAt(p)->Problem; !prob.empty()) row("Problem", prob);

  if (d.Partition_IsGPT(p)) {
    gap();
    section("GUID Partition Table Entry");
    row("Partition Type", d.Partition_GPT_Type(p));
  }

  gap();
  section("Volume Boot Record");
  row("OEM Name", d.Partition_VBR_FileSystemEx(p));
  // The VBR fields count sectors from the partition's start, so adding `start` gives disk-absolute
  // numbers: with start 2048 and an MFT at 786432, the row reads "786432 (788480 absolut)".
  const std::uint64_t start = d.Partition_StartSector(p);
  if (d.Partition_Is_NTFS(p)) {
    const auto mft = d.Partition_VBR_MFTSector(p), mirr = d.Partition_VBR_MFTMirrorSector(p);
    row("NTFS Version", d.Partition_VBR_NTFSVersion(p));
    row("NTFS Volume Flags", d.Partition_VBR_NTFSFlags(p));
    row("MFT Sector", fmt::format("{} ({} absolut)", mft, start + mft));
    row("MFT Mirror Sector", fmt::format("{} ({} absolut)", mirr, start + mirr));
    row("MFT Size", d.Partition_VBR_MFTSize(p));
    row("MFT Mirror Size", d.Partition_VBR_MFTMirrSize(p));
    row("MFT Record Size", d.Partition_VBR_MFTRecordSize(p));
    row("Hidden Sectors", std::to_string(d.Partition_VBR_HiddenSectors(p)));
    row("Reserved Sectors", std::to_string(d.Partition_VBR_ReservedSectors(p)));
    row("Size in Sectors", d.Partition_TotalSectors(p));
    row("Max Path Lenght", std::to_string(d.Partition_MaxPathLength(p)));
    // Button six opens the sector view at the MFT's absolute sector.
    m.sixCaption = "MFT";
    m.sixHasTarget = true;
    m.sixTarget = start + mft;
  } else if (d.Partition_Is_FAT(p)) {
    row("Serial", fmt::format("0x{:X}", d.Partition_VBR_FATFilesystemID(p)));
    row("Reserved Sectors", std::to_string(d.Partition_VBR_ReservedSectors(p)));
    row("FAT Copies", std::to_string(d.Partition_VBR_FATCount(p)));
    if (d.Partition_Is_FAT32(p)) {
      row("FAT Version", std::to_string(d.Partition_VBR_FATVersion(p)));
      row("FAT Flags", std::to_string(d.Partition_VBR_FATFlags(p)));
      row("Boot Copy Sector", std::to_string(d.Partition_VBR_FATSectorBootCopy(p)));
      row("Root Cluster",
          fmt::format("{} ({} absolut)", d.Partition_VBR_FATRootCluster(p), d.Partition_VBR_FATRootStart(p)));
      row("FS Information Cluster", std::to_string(d.Partition_VBR_FATFSInformationCluster(p)));
      // Only the FAT32 branch sets a target, so FAT12 and FAT16 get the "FAT" caption while
      // `sixHasTarget` stays false.
      m.sixHasTarget = true;
      m.sixTarget = start + d.Partition_VBR_FATRootStart(p);
    }
    m.sixCaption = "FAT";
  }
  // This is the boot-record decoder's problem text, separate from the partition record's problem
  // shown earlier.
  if (const std::string prob = d.Partition_VBR_Problem(p); !prob.empty()) row("Boot Record Problem", prob);
  return m;
}

}  // namespace df
