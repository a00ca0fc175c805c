/*
 * Reads a disk's partition table through a sector reader and fills each partition record with
 * facts from the mounted volume, the boot sector, the ext superblock and the NTFS MFT records; the
 * Partition_ accessors then format those records. ReadPartitions opens reader_ once and sets
 * blockSize_. For each partition it calls GetPartitionChar, then Partition_GetVBR, which leaves
 * its decoding in work_, then ReadMftFacts, and finally drops reader_. When reader_ is null,
 * ReadDiskBytes opens a reader of its own. Volume facts are cached per mount point in volumes_
 * until ResetPartitionData. Labels are changed by external tools through RunProgram or an injected
 * runner, and MFT scans are packaged as jobs that hold their own reader.
 */
#include "partitions/PartitionFacts.h"

#include <fmt/format.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "drives/Bytes.h"
#include "drives/DebugLog.h"
#include "drives/TextHelpers.h"
#include "partitions/BootRecord.h"
#include "partitions/PartitionTableReader.h"
#include "partitions/PartitionTables.h"
#include "partitions/Utf16.h"

#ifndef _WIN32
// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;
#endif

namespace df {

namespace {

// Runs argv[0] found on PATH with the given arguments, no shell; output (stdout and stderr) collected.
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  // An empty argv names no program, so it is answered as "cannot run".
  if (argv.empty()) return -1;
#ifdef _WIN32
  // The Linux file-system tools are not there on Windows.
  (void)output;
  return -1;
#else
  // The write end pipeFd[1] becomes the child's output and the parent reads pipeFd[0].
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child gets the write end as both fd 1 and fd 2, so stdout and stderr arrive interleaved in
  // one stream.
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
  // The child closes its copy of the read end, so the parent holds the only reader.
  posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for args[0]; a nonzero rc means the spawn itself failed and no
  // child exists to wait for.
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipeFd[1]);
  if (rc != 0) {
    ::close(pipeFd[0]);
    return -1;
  }
  char buf[512];
  ssize_t n;
  // The pipe is drained to end-of-file even when output is null, so the child never blocks on a
  // full pipe.
  while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0)
    if (output) output->append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  // The wait is retried only when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as "could not run", the same as a failed spawn.
  if (!WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == 127 ? -1 : code;  // 127: the child could not run the program
#endif
}

std::string TrimBlanks(const std::string& s) {
  // Only spaces are stripped, not tabs; an empty or all-space string gives empty. Example: "  C: "
  // gives "C:".
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// blkid's UUID text of FAT/exFAT ("ABCD-1234") and NTFS (16 hex digits) holds the 32-bit serial in its
// last eight digits; a real UUID (ext) has no 32-bit serial.
std::uint32_t SerialFromUuid(const std::string& uuid) {
  // Dashes are dropped first. Example: "ABCD-1234" gives "ABCD1234" and so 0xABCD1234, and the
  // NTFS text "0123456789ABCDEF" keeps "89ABCDEF". An ext UUID of 32 digits fails the length test
  // and gives 0, which callers read as "no serial".
  std::string hex;
  for (char c : uuid)
    if (c != '-') hex += c;
  // The digit check keeps stoul from throwing, and at most eight digits ever reach it, so the
  // value fits 32 bits.
  if (hex.empty() || hex.size() > 16 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return 0;
  if (hex.size() > 8) hex = hex.substr(hex.size() - 8);
  return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

// The "default" entry of boot.ini's [boot loader] names a key of [operating systems].
std::string BootIniSystem(const std::string& path) {
  std::ifstream f(path);
  if (!f) return {};
  // Section names and keys are stored lowercased while values keep their case; a repeated key
  // replaces the earlier one.
  std::map<std::string, std::map<std::string, std::string>> ini;
  std::string section, line;
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  int lines = 0;
  // At most 9999 lines are parsed.
  while (std::getline(f, line) && ++lines < 10000) {
    // Lines ending in CRLF lose the carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto b = line.find_first_not_of(" \t");
    // Blank lines and lines starting with ';' are skipped.
    if (b == std::string::npos || line[b] == ';') continue;
    if (line[b] == '[') {
      // The section name is the text between '[' and the first ']', or the rest of the line when
      // no ']' exists.
      section = lower(line.substr(b + 1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - b - 1));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The key runs from the first non-blank character to '=' and is trimmed and lowercased; lines
    // with no '=' are ignored.
    ini[section][lower(TrimBlanks(line.substr(b, eq - b)))] = TrimBlanks(line.substr(eq + 1));
  }
  // operator[] creates empty entries for missing sections or keys, so a missing default ends in an
  // empty answer.
  const std::string def = lower(ini["boot loader"]["default"]);
  const std::string val = ini["operating systems"][def];
  // Values shorter than two characters are returned as they are.
  if (val.size() < 2) return val;
  const auto q = val.find('"', 1);
  // The text between the first character and the next quote is kept. Example: "\"Windows XP\"
  // /fastdetect" gives "Windows XP". Without a second quote the whole value is returned.
  return q == std::string::npos ? val : val.substr(1, q - 1);
}

// A read counts only when every byte asked for came.
bool ReadAll(platform::ISectorReader& r, std::uint64_t offset, std::span<std::uint8_t> out) {
  int err = 0;
  // The errno written into err is ignored; a negative count or a short read both give false.
  const long n = r.Read(offset, out.data(), out.size(), &err);
  return n >= 0 && static_cast<std::size_t>(n) == out.size();
}

}  // namespace

// ---------------------------------------------------------------- sectors

bool PartitionFacts::ReadDiskBytes(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::unique_ptr<platform::ISectorReader> own;
  // reader_ is set only during ReadPartitions. Otherwise each call opens its own reader in `own`,
  // which closes on return, so Get_Sector still works after ReadPartitions has dropped reader_.
  platform::ISectorReader* r = reader_.get();
  if (!r) {
    if (!platform_ || !platform_->sectors) return false;
    int err = 0;
    own = platform_->sectors->OpenSectors(rec_.Drive_Number, &err);
    if (!own) return false;
    r = own.get();
  }
  return ReadAll(*r, offset, out);
}

bool PartitionFacts::Drive_ReadSector(std::uint64_t sector, std::vector<std::uint8_t>& buffer) {
  // The buffer is resized to one block and zero-filled before the read.
  buffer.assign(blockSize_, 0);
  // The guard keeps sector × blockSize_ within 64 bits; blockSize_ is never below 512, so the
  // division is defined.
  if (sector > UINT64_MAX / blockSize_) return false;
  return ReadDiskBytes(sector * blockSize_, buffer);
}

// Fills sector_, the buffer that Sector_Byte reads.
bool PartitionFacts::Get_Sector(std::uint64_t sector) { return Drive_ReadSector(sector, sector_); }

std::uint8_t PartitionFacts::Sector_Byte(int i) const {
  // A negative or past-the-end index gives 0, as does any index before the first Get_Sector.
  if (i < 0 || static_cast<std::size_t>(i) >= sector_.size()) return 0;
  return sector_[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------- acquisition

void PartitionFacts::ResetPartitionData() {
  // Clearing volumes_ makes the next pass query every mount point afresh.
  table_ = PartitionTable{};
  volumes_.clear();
  work_ = VBRSummary{};
}

void PartitionFacts::ReadPartitions() {
  // The reset comes first so that any early return leaves an empty table rather than a stale one.
  ResetPartitionData();
  if (!platform_ || !platform_->sectors) return;
  int err = 0;
  // reader_ is held for the whole pass, so every ReadDiskBytes call below reuses one open disk.
  reader_ = platform_->sectors->OpenSectors(rec_.Drive_Number, &err);
  if (!reader_) {
    DebugLog(fmt::format("ReadPartitions: disk {} cannot be opened for reading (errno {})", rec_.Drive_Number, err));
    table_.Notes.push_back(fmt::format("the disk cannot be opened for reading (errno {})", err));
    // Sector0Unread makes the three drive-level texts answer "n/a".
    table_.Sector0Unread = true;
    return;
  }
  // A reported size below 512, including 0, becomes 512.
  blockSize_ = reader_->LogicalBlockSize() >= 512 ? reader_->LogicalBlockSize() : 512;
  diskBytes_ = reader_->SizeBytes();
  // The table reader addresses LBAs; the lambda converts them to bytes with the same overflow
  // guard as Drive_ReadSector.
  parts::SectorSource src = [this](std::uint64_t lba, std::span<std::uint8_t> out) {
    if (lba > UINT64_MAX / blockSize_) return false;
    return ReadDiskBytes(lba * blockSize_, out);
  };
  // The LBA count is disk bytes / block size. Example: 1000204886016 / 512 = 1953525168.
  table_ = parts::ReadPartitionTable(src, {blockSize_, diskBytes_ / blockSize_});
  for (int i = 1; i <= Partition_Count(); ++i) {
    auto* r = Mutable(i);
    // MBR entries typed 0x05 or 0x0F get no mount point, boot record or MFT facts.
    if (!r->IsGPT && (r->PartType == 0x05 || r->PartType == 0x0F)) continue;
    r->DriveChar = GetPartitionChar(i);
    // Partition_GetVBR writes mount facts straight into the record but leaves the boot decoding in
    // work_. It is copied into r->VBR before ReadMftFacts runs, because ReadMftFacts reads its
    // cluster and record sizes from r->VBR.
    if (Partition_GetVBR(r->DriveChar, i)) {
      r->VBR = work_;
      // MFT facts are tried for every GPT partition and for MBR type 0x07 unless the boot record
      // said HPFS; ReadMftFacts still returns early for anything not NTFS.
      if (r->IsGPT || (r->PartType == 0x07 && r->VBR.FSCode != kTypeHpfs)) ReadMftFacts(i);
    }
  }
  // Closing the reader here means later reads go through ReadDiskBytes' own reader.
  reader_.reset();
}

const PartitionRecord* PartitionFacts::PartitionAt(int i) const {
  // The index is 1-based: 1 maps to Partitions[0].
  if (i < 1 || i > Partition_Count()) return nullptr;
  return &table_.Partitions[static_cast<std::size_t>(i - 1)];
}

PartitionRecord* PartitionFacts::Mutable(int i) {
  if (i < 1 || i > Partition_Count()) return nullptr;
  return &table_.Partitions[static_cast<std::size_t>(i - 1)];
}

std::uint64_t PartitionFacts::PartitionStartByte(const PartitionRecord& r) const {
  const std::uint64_t s = parts::FirstSector(r);
  // An overflowing start saturates to UINT64_MAX instead of wrapping.
  return s > UINT64_MAX / blockSize_ ? UINT64_MAX : s * blockSize_;
}

// ---------------------------------------------------------------- table properties

// A disk whose first sector could not be read (no rights, a read error) has no known table, disk ID or
// boot loader: "n/a", not "non" or "Standard Bootloader".
std::string PartitionFacts::Drive_Partitioning_Scheme() const {
  if (table_.Sector0Unread) return "n/a";
  // Scheme codes 1, 2 and 3 are named; any other value, including 0, reads "non".
  switch (table_.Scheme) {
    case 1: return "MBR (Master Boot Record)";
    case 2: return "GPT (GUID Partition Table)";
    case 3: return "Superfloppy";
    default: return "non";
  }
}

std::string PartitionFacts::Drive_DiskIDMBR() const {
  if (table_.Sector0Unread) return "n/a";
  // The disk ID is written in uppercase hex with a 0x prefix, for example 0x1A2B3C4D.
  return fmt::format("0x{:X}", table_.DiskIdMbr);
}

std::string PartitionFacts::Drive_Bootloader() const {
  if (table_.Sector0Unread) return "n/a";
  return table_.BootLoader.empty() ? "Standard Bootloader" : table_.BootLoader;
}

// Only a boot indicator of exactly 0x80 counts as bootable.
bool PartitionFacts::Partition_Bootable(int i) const { auto* r = PartitionAt(i); return r && r->BootIndicator == 0x80; }
bool PartitionFacts::Partition_Extended(int i) const { auto* r = PartitionAt(i); return r && r->InExtended; }
bool PartitionFacts::Partition_IsGPT(int i) const { auto* r = PartitionAt(i); return r && r->IsGPT; }
std::uint32_t PartitionFacts::Partition_Type(int i) const { auto* r = PartitionAt(i); return r ? r->PartType : 0; }

std::uint32_t PartitionFacts::Partition_FilesystemID(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return 0;
  // A nonzero file-system code from the boot record overrides the table's type; every
  // Partition_Is_ test below goes through this choice.
  return r->VBR.FSCode != 0 ? r->VBR.FSCode : r->PartType;
}
bool PartitionFacts::Partition_Is_FAT12(int i) const { return parts::IdIsFat12(Partition_FilesystemID(i)); }
bool PartitionFacts::Partition_Is_FAT16(int i) const { return parts::IdIsFat16(Partition_FilesystemID(i)); }
bool PartitionFacts::Partition_Is_FAT32(int i) const { return parts::IdIsFat32(Partition_FilesystemID(i)); }
bool PartitionFacts::Partition_Is_FAT(int i) const { return parts::IdIsFat(Partition_FilesystemID(i)); }
bool PartitionFacts::Partition_Is_NTFS(int i) const { return parts::IdIsNtfs(Partition_FilesystemID(i)); }
bool PartitionFacts::Partition_Is_Linux(int i) const { return parts::IdIsLinux(Partition_FilesystemID(i)); }

std::uint64_t PartitionFacts::Partition_StartSector(int i) const {
  auto* r = PartitionAt(i);
  return r ? parts::FirstSector(*r) : 0;
}

std::string PartitionFacts::Partition_GPT_Type(int i) const {
  auto* r = PartitionAt(i);
  if (!r || !r->IsGPT) return {};
  // The first 16 bytes of a GPT entry hold the partition type GUID.
  return parts::GptTypeName(std::span(r->GptEntry).first(16));
}

std::string PartitionFacts::Partition_GPT_TypeGuid(int i) const {
  auto* r = PartitionAt(i);
  if (!r || !r->IsGPT) return {};
  return parts::GuidToText(std::span(r->GptEntry).first(16));
}

std::string PartitionFacts::Partition_GPT_Name(int i) const {
  auto* r = PartitionAt(i);
  if (!r || !r->IsGPT) return {};
  return parts::Utf16zToUtf8(r->GptEntry, 56, 36);  // 72 bytes of UTF-16
}

std::string PartitionFacts::Partition_Filesystem(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return {};
  // For Drive_Bus 8, the name the system mounted the volume as is reported with NUL bytes removed,
  // instead of a name derived from type codes.
  if (rec_.Drive_Bus == 8) {
    std::string s = r->FileSystemName;
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    return s;
  }
  return parts::PartitionTypeName(r->PartType, r->VBR.FSCode, r->VBR.NTFSVersion, r->IsGPT, Partition_GPT_Type(i));
}

std::string PartitionFacts::Partition_InstalledOS(int i) const {
  auto* r = PartitionAt(i);
  return r ? r->VBR.InstalledOS : std::string{};
}

// ---------------------------------------------------------------- boot record

bool PartitionFacts::Partition_GetVBR(const std::string& DriveChar, int index) {
  // work_ is cleared first so a skipped or failed probe leaves an empty summary. The method
  // returns true for any valid index, even when reads fail.
  work_ = VBRSummary{};
  PartitionRecord* r = Mutable(index);
  if (!r) return false;
  // The mounted volume's own facts.
  if (!DriveChar.empty()) {
    // Facts of the mounted volume overwrite the record's fields; VolumeOf caches them, so each
    // mount point is queried once per pass.
    if (const auto* v = VolumeOf(DriveChar)) {
      r->VolumeLabel = v->label;
      r->VolumeUuid = v->uuid;
      // The serial is 0 when the UUID carries none, which lets the boot sector supply one below.
      r->VolumeSerial = SerialFromUuid(v->uuid);
      r->MaxComponentLength = v->maxNameLength;
      r->FileSystemFlags = v->flags;
      r->FileSystemName = v->fsType;
      r->FreeBytesAvailable = v->availBytes;
      r->TotalBytes = v->totalBytes;
      r->FreeBytes = v->freeBytes;
      r->DevNode = v->devNode;
    }
  }
  // The label is cut at its first NUL.
  if (auto nul = r->VolumeLabel.find('\0'); nul != std::string::npos) r->VolumeLabel.resize(nul);
  const std::uint64_t start = PartitionStartByte(*r);
  // The size in bytes is 0 when the record gives no sector count, and that disables the MFT bounds
  // check below.
  const std::uint64_t size = parts::SizeInSectors(*r) * static_cast<std::uint64_t>(blockSize_);
  const std::uint32_t id = Partition_FilesystemID(index);
  // Every partition's first sector is looked at (not only those typed FAT or NTFS), so a file system
  // behind a type code that does not say so is still recognised.
  std::vector<std::uint8_t> boot(std::max<std::uint32_t>(blockSize_, 512));
  // MBR partitions with a Linux type skip the boot-sector probe and go straight to the superblock;
  // GPT partitions are always probed.
  const bool probeBoot = !parts::IdIsLinux(id) || r->IsGPT;
  bool bootRead = false;
  if (probeBoot && ReadDiskBytes(start, boot)) {
    bootRead = true;
    const auto d = parts::DecodeBootSector(boot, r->PartType, r->IsGPT);
    r->OemName = d.OemName;
    // When the decoder re-types the partition, its type replaces the table's and the record's old
    // boot-record code is dropped with it.
    if (d.PartType != r->PartType) {
      r->PartType = d.PartType;
      r->VBR.FSCode = 0;
    }
    work_ = d.VBR;
    // A serial from the mounted volume wins; the boot sector's serial is used only when none was
    // found, and only for NTFS or FAT.
    if (r->VolumeSerial == 0 && (d.Ntfs || d.Fat)) r->VolumeSerial = d.BootSerial;
    if (d.Ntfs) {
      // The MFT must lie inside the partition.
      const std::uint64_t cb = parts::ClusterBytes(work_);
      // Cluster numbers are compared with the partition size in clusters. Example: a 100 GiB
      // partition with 4096-byte clusters has 26214400 clusters, so MFT cluster 786432 lies
      // inside. A Problem set here also stops ReadMftFacts.
      if (cb && size && (work_.MFTCluster > size / cb || work_.MFTMirrorCluster > size / cb)) {
        work_.Problem = "the MFT position given by the boot sector lies outside the partition";
      }
      std::vector<std::uint8_t> second(blockSize_);
      // When the first byte of the 512-byte block after the boot sector is 5, the installed system
      // is reported, and the default entry of boot.ini on the mounted volume replaces that text
      // when one is found.
      if (ReadDiskBytes(start + 512, second) && second[0] == 5) {
        work_.InstalledOS = "Win 2000 or Win XP";
        if (!DriveChar.empty()) {
          const std::string s = BootIniSystem(DriveChar + "/boot.ini");
          if (!s.empty()) work_.InstalledOS = s;
        }
      }
    }
  }
  // ext2/3/4: the superblock at byte 1024 of Linux partitions and of GPT partitions without another file system.
  const bool other = bootRead && (parts::IdIsNtfs(r->PartType) || parts::IdIsFat(r->PartType) ||
                                  r->PartType == kTypeExfat || r->PartType == kTypeHpfs);
  // The ext superblock starts at byte 1024 of the partition; when the 1024 bytes read, its decoded
  // code replaces work_.FSCode.
  if (parts::IdIsLinux(r->PartType) || (r->IsGPT && !other)) {
    std::vector<std::uint8_t> sb(1024);
    if (ReadDiskBytes(start + 1024, sb)) work_.FSCode = parts::DecodeExtSuperblock(sb);
  }
  return true;
}

// Each expansion defines an accessor that casts one VBR field to 32 bits and answers 0 for an
// index outside the table.
#define DF_VBR(name, field) \
  std::uint32_t PartitionFacts::name(int i) const { auto* r = PartitionAt(i); return r ? static_cast<std::uint32_t>(r->VBR.field) : 0; }
DF_VBR(Partition_VBR_HiddenSectors, HiddenSectors)
DF_VBR(Partition_VBR_ReservedSectors, ReservedSectors)
DF_VBR(Partition_VBR_FATCount, FATCount)
DF_VBR(Partition_VBR_FATFilesystemID, FATVolumeId)
DF_VBR(Partition_VBR_FATFlags, FATFlags)
DF_VBR(Partition_VBR_FATVersion, FATVersion)
DF_VBR(Partition_VBR_FATRootCluster, RootCluster)
DF_VBR(Partition_VBR_FATRootStart, FATRootStart)
DF_VBR(Partition_VBR_FATFSInformationCluster, FSInfoSector)
DF_VBR(Partition_VBR_FATSectorBootCopy, BootCopySector)
#undef DF_VBR

std::uint64_t PartitionFacts::Partition_VBR_MFTSector(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return 0;
  const std::uint64_t cb = parts::ClusterBytes(r->VBR);
  if (!cb || r->VBR.MFTCluster > UINT64_MAX / cb) return 0;
  // Cluster number × cluster bytes / block size. Example: 786432 × 4096 / 512 = 6291456. A product
  // that would overflow gives 0.
  return r->VBR.MFTCluster * cb / blockSize_;
}

std::uint64_t PartitionFacts::Partition_VBR_MFTMirrorSector(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return 0;
  const std::uint64_t cb = parts::ClusterBytes(r->VBR);
  if (!cb || r->VBR.MFTMirrorCluster > UINT64_MAX / cb) return 0;
  return r->VBR.MFTMirrorCluster * cb / blockSize_;
}

std::string PartitionFacts::Partition_VBR_MFTSize(int i) const {
  auto* r = PartitionAt(i);
  // MFTSize is the byte size taken from MFT record 0 by ReadMftFacts, and stays 0 when that record
  // was not read.
  return r ? parts::MftSizeText(static_cast<double>(r->VBR.MFTSize)) : std::string{};
}
std::string PartitionFacts::Partition_VBR_MFTMirrSize(int i) const {
  auto* r = PartitionAt(i);
  return r ? parts::MftSizeText(static_cast<double>(r->VBR.MFTMirrorSize)) : std::string{};
}
std::uint64_t PartitionFacts::Partition_VBR_MFTSize_Raw(int i) const {
  auto* r = PartitionAt(i);
  return r ? r->VBR.MFTSize : 0;
}
std::uint64_t PartitionFacts::Partition_VBR_MFT_MaxEntries(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return 0;
  // A count of clusters per record (4Kn volumes write 1) is turned into bytes.
  const std::uint32_t bytes = parts::MftRecordBytes(r->VBR);
  // When MftRecordBytes gives 0, the raw MFTRecordSize field is used. Example: an MFT of 262144
  // bytes with 1024-byte records holds 256 entries.
  const double size = bytes ? static_cast<double>(bytes) : r->VBR.MFTRecordSize;
  if (size <= 0) return 0;
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(r->VBR.MFTSize) / size));
}
std::string PartitionFacts::Partition_VBR_MFTRecordSize(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return {};
  const std::uint32_t bytes = parts::MftRecordBytes(r->VBR);
  // The same fallback to the raw field as in Partition_VBR_MFT_MaxEntries.
  return bytes ? fmt::format("{} Bytes", bytes) : fmt::format("{} Bytes", r->VBR.MFTRecordSize);
}
std::string PartitionFacts::Partition_VBR_NTFSVersion(int i) const {
  auto* r = PartitionAt(i);
  return r ? r->VBR.NTFSVersion : std::string{};
}
std::string PartitionFacts::Partition_VBR_NTFSFlags(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return {};
  // The flags come with the version from the volume file (record 3): not read, nothing to tell.
  return r->VBR.NTFSVersion.empty() ? "n/a" : parts::NtfsFlagsText(r->VBR.NTFSFlags);
}
std::string PartitionFacts::Partition_VBR_FileSystemEx(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return {};
  std::string type;
  // NUL bytes of the type text are dropped, and the result is joined to the OEM name as "OEM /
  // type".
  for (auto c : r->VBR.FATTypeText)
    if (c) type += static_cast<char>(c);
  return type.empty() ? r->OemName : r->OemName + " / " + type;
}
std::string PartitionFacts::Partition_TotalSectors(int i) const {
  auto* r = PartitionAt(i);
  if (!r) return "n/a";
  // The match needs the boot record's count plus one to equal the table's count, and it is tested
  // only for non-GPT records. Example: 2048 in the table and 2047 in the boot record count as the
  // same.
  const bool same = !r->IsGPT && r->VBR.TotalSectors + 1 == r->SectorCount;
  return fmt::format("{}{}", r->VBR.TotalSectors, same ? " (same as in MBR, OK)" : " (differ from MBR entry, Warning!)");
}
std::uint32_t PartitionFacts::Partition_MaxPathLength(int i) const {
  auto* r = PartitionAt(i);
  return r ? r->MaxComponentLength : 0;
}
std::string PartitionFacts::Partition_VBR_Problem(int i) const {
  auto* r = PartitionAt(i);
  return r ? r->VBR.Problem : std::string{};
}

// ---------------------------------------------------------------- volumes

const platform::VolumeFacts* PartitionFacts::VolumeOf(const std::string& mountPoint) {
  // Misses are cached as nullopt too, so an unmounted path is asked about once per pass.
  auto it = volumes_.find(mountPoint);
  if (it == volumes_.end()) {
    std::optional<platform::VolumeFacts> v;
    if (platform_ && platform_->volumes) v = platform_->volumes->Volume(mountPoint);
    it = volumes_.emplace(mountPoint, std::move(v)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::string PartitionFacts::GetPartitionChar(int p) {
  const PartitionRecord* r = PartitionAt(p);
  if (!r) return {};
  // A mount point belongs to the partition when its volume starts at the partition's first byte.
  // The first match in DriveLetters order wins, and volumes with no known start never match.
  const std::uint64_t offset = PartitionStartByte(*r);
  for (const auto& mp : rec_.DriveLetters) {
    if (mp.empty()) continue;
    const auto* v = VolumeOf(mp);
    if (v && v->startByte && *v->startByte == offset) return mp;
  }
  return {};
}

std::string PartitionFacts::Partition_DriveChar(int p) const {
  auto* r = PartitionAt(p);
  return r && !r->DriveChar.empty() ? r->DriveChar : "(no Char)";
}
std::string PartitionFacts::Partition_MountPoint(int p) const {
  auto* r = PartitionAt(p);
  // The block device is given only when the partition was matched to a mount point.
  return r && !r->DriveChar.empty() ? r->DevNode : std::string{};
}
std::string PartitionFacts::Partition_Label(int p) const {
  auto* r = PartitionAt(p);
  const std::string l = r ? TrimBlanks(r->VolumeLabel) : std::string{};
  return l.empty() ? "no Label" : l;
}
std::string PartitionFacts::Partition_Serial(int p) const {
  auto* r = PartitionAt(p);
  if (!r) return {};
  // The serial is written in uppercase hex without a prefix; otherwise the UUID text is used,
  // which may be empty.
  if (r->VolumeSerial != 0) return fmt::format("{:X}", r->VolumeSerial);
  return r->VolumeUuid;
}
std::string PartitionFacts::Partition_FreeBytes(int p) const {
  auto* r = PartitionAt(p);
  // Zero free bytes gives empty text, just as an unknown value does.
  if (!r || r->FreeBytes == 0) return {};
  return FormatSize(static_cast<double>(r->FreeBytes), false);
}
std::string PartitionFacts::Partition_Size(int p) const {
  auto* r = PartitionAt(p);
  if (!r) return "n/a";
  if (rec_.Drive_Bus == 8) return FormatSize(static_cast<double>(r->TotalBytes), false);
  return FormatSize(static_cast<double>(parts::SizeInSectors(*r)) * blockSize_, false);
}
std::string PartitionFacts::Partition_SizeInSectors(int p) const {
  auto* r = PartitionAt(p);
  return r ? std::to_string(parts::SizeInSectors(*r)) : "n/a";
}
int PartitionFacts::Partition_FreePercent(int p) const {
  auto* r = PartitionAt(p);
  if (!r) return 0;
  const double size = rec_.Drive_Bus == 8 ? static_cast<double>(r->TotalBytes)
                                           : static_cast<double>(parts::SizeInSectors(*r)) * blockSize_;
  if (size <= 0) return 0;
  // Example: 25 GiB free of 100 GiB gives 25. A zero size gives 0.
  return static_cast<int>(std::lround(static_cast<double>(r->FreeBytes) * 100.0 / size));
}
std::string PartitionFacts::Partition_StartOffset(int p) const {
  // The value is shown in kB and moves to MB, then GB, only when it exceeds 1024. Example: sector
  // 2048 × 512 / 1024 = 1024 kB, which stays "1024.0 kB".
  double x = static_cast<double>(Partition_StartSector(p)) * blockSize_ / 1024;
  const char* unit = " kB";
  if (x > 1024) {
    x /= 1024;
    unit = " MB";
    if (x > 1024) {
      x /= 1024;
      unit = " GB";
    }
  }
  return fmt::format("{:.1f}{}", x, unit);
}
std::string PartitionFacts::Partition_FileSystemName(int p) const {
  auto* r = PartitionAt(p);
  if (!r) return {};
  // The mount's own name comes first; the ext variants are known only through the superblock code.
  if (!r->FileSystemName.empty()) return r->FileSystemName;
  const std::uint32_t id = Partition_FilesystemID(p);
  if (parts::IdIsNtfs(id)) return "ntfs";
  if (parts::IdIsFat(id)) return "vfat";
  if (id == kTypeExfat) return "exfat";
  if (id == kTypeHpfs) return "hpfs";
  if (r->VBR.FSCode == kFsExt2) return "ext2";
  if (r->VBR.FSCode == kFsExt3) return "ext3";
  if (r->VBR.FSCode == kFsExt4) return "ext4";
  return {};
}

std::string CheckVolumeLabel(const std::string& fsType, const std::string& label) {
  if (label.empty()) return "the label is empty";
  if (label[0] == '-') return "a label must not begin with \"-\"";
  for (unsigned char c : label)
    if (c < 0x20 || c == 0x7F) return "the label holds a control character";
  std::size_t chars = 0;
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). Example: "Müll" is 5 bytes
  // but 4 characters. The ext limit counts bytes instead, and FAT labels admit only ASCII, where
  // bytes and characters agree.
  for (unsigned char c : label)
    if ((c & 0xC0) != 0x80) ++chars;
  if (fsType == "ext2" || fsType == "ext3" || fsType == "ext4") {
    if (label.size() > 16) return "an ext label holds at most 16 bytes";
  } else if (fsType == "vfat" || fsType == "msdos" || fsType == "fat") {
    if (label.size() > 11) return "a FAT label holds at most 11 characters";
    for (unsigned char c : label) {
      if (c >= 0x80) return "a FAT label holds only ASCII characters";
      if (std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) != std::string_view::npos)
        return fmt::format("a FAT label must not hold \"{}\"", static_cast<char>(c));
    }
  } else if (fsType == "exfat") {
    if (chars > 11) return "an exFAT label holds at most 11 characters";
  } else if (fsType == "ntfs" || fsType == "ntfs3" || fsType == "fuseblk") {
    if (chars > 128) return "an NTFS label holds at most 128 characters";
  } else {
    // Any file system not listed gets a refusal.
    return "labels of " + (fsType.empty() ? std::string("this file system") : fsType) + " cannot be changed here";
  }
  return {};
}

namespace {

// A word as a POSIX shell takes it literally.
std::string ShellQuoted(const std::string& s) {
  // A non-empty word made only of these characters is returned bare. Anything else is wrapped in
  // single quotes with each ' written as '\''. Example: it's becomes 'it'\''s', and an empty word
  // becomes ''.
  if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./") ==
                        std::string::npos)
    return s;
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string PartitionFacts::Partition_SetName(int p, const std::string& name) {
  auto* r = PartitionAt(p);
  if (!r) return "no such partition";
  // Only mounted partitions with a known device node are relabelled.
  if (r->DriveChar.empty() || r->DevNode.empty()) return "the partition is not mounted";
  std::string fs = Partition_FileSystemName(p);
  // A FUSE mount names no file system: the boot record tells NTFS (ntfs-3g) from exFAT (exfat-fuse).
  if (fs == "fuseblk") {
    const std::uint32_t id = Partition_FilesystemID(p);
    // When neither id matches, fs stays "fuseblk", which CheckVolumeLabel judges by the NTFS rules
    // and which reaches ntfslabel below.
    fs = parts::IdIsNtfs(id) ? "ntfs" : id == kTypeExfat ? "exfat" : fs;
  }
  if (auto why = CheckVolumeLabel(fs, name); !why.empty()) return why;
  std::vector<std::string> argv;
  // Every tool is called as: tool, device, label. Any name that passed CheckVolumeLabel and is not
  // ext, FAT or exFAT goes to ntfslabel.
  if (fs == "ext2" || fs == "ext3" || fs == "ext4") argv = {"e2label", r->DevNode, name};
  else if (fs == "vfat" || fs == "msdos" || fs == "fat") argv = {"fatlabel", r->DevNode, name};
  else if (fs == "exfat") argv = {"exfatlabel", r->DevNode, name};
  else argv = {"ntfslabel", r->DevNode, name};
  std::string output;
  // An injected runner replaces RunProgram; a negative status from either means the tool did not
  // run.
  const int rc = runner_ ? runner_(argv, &output) : RunProgram(argv, &output);
  if (rc < 0) return argv[0] + " is not installed or cannot be run";
  if (rc != 0) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    for (std::size_t at; (at = output.find_first_of("\r\n")) != std::string::npos;)
      output.replace(at, output.find_first_not_of("\r\n", at) - at, "; ");
    // ntfslabel changes no mounted volume (and this program labels mounted volumes only): say what works.
    if (output.find("mounted") != std::string::npos)
      return fmt::format("{} does not change the label of a mounted volume ({}). Unmount it (umount {}) and run: "
                         "{} {} {}",
                         argv[0], output, ShellQuoted(r->DriveChar), argv[0], ShellQuoted(r->DevNode),
                         ShellQuoted(name));
    return fmt::format("{} refused the label (exit status {}){}", argv[0], rc, output.empty() ? "" : ": " + output);
  }
  return {};
}

// ---------------------------------------------------------------- MFT

void PartitionFacts::ReadMftFacts(int p) {
  PartitionRecord* r = Mutable(p);
  // A table type of 0x07 is tested as itself; any other type is tested through the boot record's
  // code.
  if (!r || !parts::IdIsNtfs(r->PartType == 0x07 ? 0x07u : Partition_FilesystemID(p))) return;
  const std::uint32_t recBytes = parts::MftRecordBytes(r->VBR);
  const std::uint64_t cb = parts::ClusterBytes(r->VBR);
  // No MFT reads are made without a record size and a cluster size, or when the boot record
  // already named a problem.
  if (!recBytes || !cb || !r->VBR.Problem.empty()) return;
  const std::uint64_t size = parts::SizeInSectors(*r) * static_cast<std::uint64_t>(blockSize_);
  const std::uint64_t mft = r->VBR.MFTCluster * cb;
  const std::uint64_t start = PartitionStartByte(*r);
  auto readRecord = [&](std::uint64_t number, parts::MftRecord* out) {
    std::vector<std::uint8_t> buf(recBytes);
    // Record n lies at the MFT offset plus n × record size. Example: record 3 of 1024 bytes starts
    // 3072 bytes into the MFT. When the size is known, the record must fit wholly inside the
    // partition.
    const std::uint64_t off = mft + number * recBytes;
    if (size && off + recBytes > size) return false;
    if (!ReadDiskBytes(start + off, buf)) return false;
    *out = parts::DecodeMftRecord(buf);
    return out->ok;
  };
  parts::MftRecord m;
  // Record 0 gives the MFT's byte size, and its data runs are turned from clusters into (byte
  // offset, byte length) pairs.
  if (readRecord(0, &m)) {
    r->VBR.MFTSize = m.dataRealSize;
    r->VBR.MFTExtents.clear();
    for (const auto& e : m.dataRuns) r->VBR.MFTExtents.emplace_back(e.lcn * cb, e.clusters * cb);
  } else if (!m.problem.empty()) {
    r->VBR.Problem = "MFT record 0: " + m.problem;
  }
  // m is reused; record 1 supplies the mirror's size.
  if (readRecord(1, &m)) r->VBR.MFTMirrorSize = m.dataRealSize;
  if (readRecord(3, &m) && m.hasVolumeInfo) {
    r->VBR.NTFSVersion = m.ntfsVersion;
    r->VBR.NTFSFlags = m.volumeFlags;
  }
}

parts::MftScanResult PartitionFacts::EnumFiles(int p, const std::function<void(std::uint64_t)>& progress,
                                               const parts::FileSink& sink) {
  // The prepared job is run at once on this thread, with no stop flag.
  return PrepareFileScan(p, nullptr, sink)(progress);
}

PartitionFacts::FileScanJob PartitionFacts::PrepareFileScan(int p, const std::atomic<bool>* stop,
                                                            parts::FileSink sink) {
  // A refusal is still a runnable job that only answers its reason, so callers always get
  // something to call.
  auto refuse = [](std::string why) -> FileScanJob {
    return [why = std::move(why)](const std::function<void(std::uint64_t)>&) {
      parts::MftScanResult res;
      res.problem = why;
      return res;
    };
  };
  const PartitionRecord* r = PartitionAt(p);
  if (!r || !Partition_Is_NTFS(p)) return refuse("the partition holds no NTFS file system");
  if (!platform_ || !platform_->sectors) return refuse("no sector access");
  int err = 0;
  // The reader is held by a shared_ptr, so every copy of the job shares one reader, which closes
  // when the last copy is gone.
  std::shared_ptr<platform::ISectorReader> reader = platform_->sectors->OpenSectors(rec_.Drive_Number, &err);
  if (!reader) return refuse(fmt::format("the disk cannot be opened for reading (errno {})", err));
  const std::uint64_t start = PartitionStartByte(*r);
  const std::uint64_t size = parts::SizeInSectors(*r) * static_cast<std::uint64_t>(blockSize_);
  const std::uint64_t cb = parts::ClusterBytes(r->VBR);
  const std::uint64_t mftOffset = r->VBR.MFTCluster * cb;
  const std::uint32_t recordBytes = parts::MftRecordBytes(r->VBR);
  return [=](const std::function<void(std::uint64_t)>& progress) {
    // Positioned reads of one reader may come from several threads at once.
    parts::ByteSource src = [reader, start](std::uint64_t off, std::span<std::uint8_t> out) {
      return ReadAll(*reader, start + off, out);
    };
    // ScanMft is given the MFT offset, record size, cluster size and partition size captured
    // above, together with progress, the stop flag and the sink.
    return parts::ScanMft(src, mftOffset, recordBytes, cb, size, progress, stop, sink);
  };
}

}  // namespace df
