// The partition properties of a drive as JSON, keyed by the drive object's member names.
#include <fmt/format.h>

#include "cli/Props.h"
#include "partitions/PartitionTableReader.h"

namespace df::cli {

// Builds the object for one partition index; AddPartitionProps passes 1 to Partition_Count.
// PartitionAt may return null, and then the values read straight from the record (size in sectors,
// raw free and total bytes) are 0, while the member functions are still called.
nlohmann::json PartitionJson(clsDiskFacts& d, int i) {
  nlohmann::json p = nlohmann::json::object();
  const auto* r = d.PartitionAt(i);
  p["Index"] = i;
  p["Partition_StartSector"] = d.Partition_StartSector(i);
  p["Partition_SizeInSectors"] = r ? parts::SizeInSectors(*r) : 0;
  p["Partition_Size"] = d.Partition_Size(i);
  p["Partition_Type"] = d.Partition_Type(i);
  // The type is also given in upper-case hex with a 0x prefix: type 7 gives "0x7" and 131 gives
  // "0x83".
  p["Partition_TypeHex"] = fmt::format("0x{:X}", d.Partition_Type(i));
  p["Partition_Filesystem"] = d.Partition_Filesystem(i);
  p["Partition_FilesystemID"] = d.Partition_FilesystemID(i);
  p["Partition_IsGPT"] = d.Partition_IsGPT(i);
  // The GPT keys appear only for GPT partitions, so readers must treat them as optional.
  if (d.Partition_IsGPT(i)) {
    p["Partition_GPT_TypeGuid"] = d.Partition_GPT_TypeGuid(i);
    p["Partition_GPT_Type"] = d.Partition_GPT_Type(i);
    p["Partition_GPT_Name"] = d.Partition_GPT_Name(i);
  }
  p["Partition_Bootable"] = d.Partition_Bootable(i);
  p["Partition_Extended"] = d.Partition_Extended(i);
  p["Partition_DriveChar"] = d.Partition_DriveChar(i);
  p["Partition_MountPoint"] = d.Partition_MountPoint(i);
  p["Partition_Label"] = d.Partition_Label(i);
  p["Partition_Serial"] = d.Partition_Serial(i);
  p["Partition_FileSystemName"] = d.Partition_FileSystemName(i);
  p["Partition_FreeBytes"] = d.Partition_FreeBytes(i);
  p["Partition_FreeBytes_Raw"] = r ? r->FreeBytes : 0;
  p["Partition_TotalBytes_Raw"] = r ? r->TotalBytes : 0;
  p["Partition_FreePercent"] = d.Partition_FreePercent(i);
  p["Partition_StartOffset"] = d.Partition_StartOffset(i);
  p["Partition_InstalledOS"] = d.Partition_InstalledOS(i);
  p["Partition_VBR_FileSystemEx"] = d.Partition_VBR_FileSystemEx(i);
  // NTFS and FAT boot-record fields are added only for partitions of that kind. The FAT32-only
  // fields are nested inside the FAT test, so a FAT partition that is not FAT32 gets only the
  // three common FAT keys.
  if (d.Partition_Is_NTFS(i)) {
    p["Partition_VBR_NTFSVersion"] = d.Partition_VBR_NTFSVersion(i);
    p["Partition_VBR_NTFSFlags"] = d.Partition_VBR_NTFSFlags(i);
    p["Partition_VBR_MFTSector"] = d.Partition_VBR_MFTSector(i);
    p["Partition_VBR_MFTMirrorSector"] = d.Partition_VBR_MFTMirrorSector(i);
    p["Partition_VBR_MFTSize"] = d.Partition_VBR_MFTSize(i);
    p["Partition_VBR_MFTSize_Raw"] = d.Partition_VBR_MFTSize_Raw(i);
    p["Partition_VBR_MFTMirrSize"] = d.Partition_VBR_MFTMirrSize(i);
    p["Partition_VBR_MFTRecordSize"] = d.Partition_VBR_MFTRecordSize(i);
    p["Partition_VBR_MFT_MaxEntries"] = d.Partition_VBR_MFT_MaxEntries(i);
    p["Partition_TotalSectors"] = d.Partition_TotalSectors(i);
  }
  if (d.Partition_Is_FAT(i)) {
    p["Partition_VBR_FATFilesystemID"] = d.Partition_VBR_FATFilesystemID(i);
    p["Partition_VBR_ReservedSectors"] = d.Partition_VBR_ReservedSectors(i);
    p["Partition_VBR_FATCount"] = d.Partition_VBR_FATCount(i);
    if (d.Partition_Is_FAT32(i)) {
      p["Partition_VBR_FATVersion"] = d.Partition_VBR_FATVersion(i);
      p["Partition_VBR_FATFlags"] = d.Partition_VBR_FATFlags(i);
      p["Partition_VBR_FATRootCluster"] = d.Partition_VBR_FATRootCluster(i);
      p["Partition_VBR_FATRootStart"] = d.Partition_VBR_FATRootStart(i);
      p["Partition_VBR_FATFSInformationCluster"] = d.Partition_VBR_FATFSInformationCluster(i);
      p["Partition_VBR_FATSectorBootCopy"] = d.Partition_VBR_FATSectorBootCopy(i);
    }
  }
  // Both problem keys appear only when their text is non-empty, so a missing key means no problem
  // was recorded.
  if (r && !r->Problem.empty()) p["Problem"] = r->Problem;
  if (!d.Partition_VBR_Problem(i).empty()) p["BootRecordProblem"] = d.Partition_VBR_Problem(i);
  return p;
}

void AddPartitionProps(clsDiskFacts& d, nlohmann::json& props) {
  props["Drive_Partitioning_Scheme"] = d.Drive_Partitioning_Scheme();
  props["Drive_DiskIDMBR"] = d.Drive_DiskIDMBR();
  props["Drive_Bootloader"] = d.Drive_Bootloader();
  props["Drive_HasMBR"] = d.Drive_HasMBR();
  props["Drive_HasSuperfloppy"] = d.Drive_HasSuperfloppy();
  props["BytesPerSector"] = d.BytesPerSector();
  props["Partition_Count"] = d.Partition_Count();
  auto arr = nlohmann::json::array();
  // Indices run from 1 to Partition_Count inclusive; with a count of 0, the partitions array is
  // present but empty.
  for (int i = 1; i <= d.Partition_Count(); ++i) arr.push_back(PartitionJson(d, i));
  props["partitions"] = std::move(arr);
  if (!d.Partitions().Notes.empty()) props["PartitionNotes"] = d.Partitions().Notes;
}

}  // namespace df::cli
