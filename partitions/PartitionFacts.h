// The drive object's partition members: sector access, the partition table, boot records, the
// volumes the system has mounted and the NTFS MFT facts, read through the "Partition_" properties.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/DriveCore.h"
#include "partitions/Mft.h"
#include "partitions/PartitionRecord.h"
#include "platform/Sectors.h"

namespace df {

class PartitionFacts : public virtual DriveCore {
 public:
  // --- sectors (read-only; the disk node is opened for reading only) ---
  // One logical block into `buffer` (resized to the block size).
  bool Drive_ReadSector(std::uint64_t sector, std::vector<std::uint8_t>& buffer);
  bool Get_Sector(std::uint64_t sector);
  std::uint8_t Sector_Byte(int i) const;  // 0 outside the buffer
  // The drive's logical block size (512 until the device says otherwise).
  std::uint32_t BytesPerSector() const { return blockSize_; }
  // Any byte range of the disk; false when it cannot all be read.
  bool ReadDiskBytes(std::uint64_t offset, std::span<std::uint8_t> out);

  // --- acquisition ---
  void ResetPartitionData();
  // Reads the table, maps volumes, decodes boot records and MFT facts (one pass, disk opened once).
  void ReadPartitions();

  const PartitionTable& Partitions() const { return table_; }
  const PartitionRecord* PartitionAt(int i) const;  // 1-based; nullptr outside

  // --- table (drive level) ---
  int Partition_Count() const { return static_cast<int>(table_.Partitions.size()); }
  int PartitioningScheme() const { return table_.Scheme; }
  bool Drive_HasMBR() const { return table_.Scheme == 1; }
  bool Drive_HasSuperfloppy() const { return table_.Scheme == 3; }
  std::string Drive_Partitioning_Scheme() const;
  std::string Drive_DiskIDMBR() const;
  std::string Drive_Bootloader() const;

  // --- table (per partition, 1-based) ---
  bool Partition_Bootable(int i) const;
  bool Partition_Extended(int i) const;
  bool Partition_IsGPT(int i) const;
  std::uint32_t Partition_FilesystemID(int i) const;
  bool Partition_Is_FAT12(int i) const;
  bool Partition_Is_FAT16(int i) const;
  bool Partition_Is_FAT32(int i) const;
  bool Partition_Is_FAT(int i) const;
  bool Partition_Is_NTFS(int i) const;
  bool Partition_Is_Linux(int i) const;
  std::uint64_t Partition_StartSector(int i) const;
  std::string Partition_GPT_Type(int i) const;
  std::string Partition_GPT_TypeGuid(int i) const;
  std::string Partition_GPT_Name(int i) const;
  std::string Partition_Filesystem(int i) const;
  std::string Partition_InstalledOS(int i) const;
  std::uint32_t Partition_Type(int i) const;

  // --- boot record ---
  bool Partition_GetVBR(const std::string& DriveChar, int index);
  std::uint32_t Partition_VBR_HiddenSectors(int i) const;
  std::uint32_t Partition_VBR_ReservedSectors(int i) const;
  std::uint32_t Partition_VBR_FATCount(int i) const;
  std::uint32_t Partition_VBR_FATFilesystemID(int i) const;
  std::uint32_t Partition_VBR_FATFlags(int i) const;
  std::uint32_t Partition_VBR_FATVersion(int i) const;
  std::uint32_t Partition_VBR_FATRootCluster(int i) const;
  std::uint32_t Partition_VBR_FATRootStart(int i) const;
  std::uint32_t Partition_VBR_FATFSInformationCluster(int i) const;
  std::uint32_t Partition_VBR_FATSectorBootCopy(int i) const;
  // Relative to the partition start, in the drive's logical blocks.
  std::uint64_t Partition_VBR_MFTSector(int i) const;
  std::uint64_t Partition_VBR_MFTMirrorSector(int i) const;
  std::string Partition_VBR_MFTSize(int i) const;
  std::string Partition_VBR_MFTMirrSize(int i) const;
  std::uint64_t Partition_VBR_MFTSize_Raw(int i) const;
  std::uint64_t Partition_VBR_MFT_MaxEntries(int i) const;
  std::string Partition_VBR_MFTRecordSize(int i) const;
  std::string Partition_VBR_NTFSVersion(int i) const;
  std::string Partition_VBR_NTFSFlags(int i) const;
  std::string Partition_VBR_FileSystemEx(int i) const;
  std::string Partition_TotalSectors(int i) const;
  std::uint32_t Partition_MaxPathLength(int i) const;
  std::string Partition_VBR_Problem(int i) const;

  // --- volume ---
  std::string Partition_DriveChar(int p) const;   // the mount point, "(no Char)" when not mounted
  std::string Partition_MountPoint(int p) const;  // the volume's block device
  std::string Partition_Label(int p) const;
  std::string Partition_Serial(int p) const;
  std::string Partition_FreeBytes(int p) const;
  std::string Partition_Size(int p) const;
  std::string Partition_SizeInSectors(int p) const;
  int Partition_FreePercent(int p) const;
  std::string Partition_StartOffset(int p) const;
  std::string Partition_FileSystemName(int p) const;  // what the system mounted it as, else what the boot record says
  // Sets a volume label with the file system's own tool; empty on success, else the reason.
  std::string Partition_SetName(int p, const std::string& name);

  // --- MFT ---
  // Walks the whole MFT of an NTFS partition; `sink` is handed the files while the scan runs (see ScanMft).
  parts::MftScanResult EnumFiles(int p, const std::function<void(std::uint64_t)>& progress = {},
                                 const parts::FileSink& sink = {});
  // The same scan made ready on this thread and run later on any thread: the job holds its own reader
  // of the disk and copies of the partition's facts, so the drive may be refreshed while it runs.
  // Setting `*stop` (which must outlive the job) ends the scan early.
  using FileScanJob = std::function<parts::MftScanResult(const std::function<void(std::uint64_t)>& progress)>;
  FileScanJob PrepareFileScan(int p, const std::atomic<bool>* stop = nullptr, parts::FileSink sink = {});

  // Runs a program (no shell) and answers its exit status; -1 when it cannot run. Tests replace it.
  using ProgramRunner = std::function<int(const std::vector<std::string>& argv, std::string* output)>;
  void SetProgramRunner(ProgramRunner r) { runner_ = std::move(r); }

 protected:
  std::string GetPartitionChar(int p);
  void ReadMftFacts(int p);

 private:
  PartitionRecord* Mutable(int i);
  std::uint64_t PartitionStartByte(const PartitionRecord& r) const;
  const platform::VolumeFacts* VolumeOf(const std::string& mountPoint);

  PartitionTable table_;
  std::vector<std::uint8_t> sector_;
  std::uint32_t blockSize_ = 512;
  std::uint64_t diskBytes_ = 0;
  std::unique_ptr<platform::ISectorReader> reader_;  // open while the partitions are read
  std::map<std::string, std::optional<platform::VolumeFacts>> volumes_;
  VBRSummary work_;
  ProgramRunner runner_;
};

// The label rules of the labelling tools: empty when `label` is acceptable for the file system
// (`fsType` as the system names it: ext2/3/4, vfat, ntfs/ntfs3, exfat), else the reason.
std::string CheckVolumeLabel(const std::string& fsType, const std::string& label);

}  // namespace df
