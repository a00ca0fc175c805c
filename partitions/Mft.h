// NTFS master file table records: update-sequence fix-ups, the attribute walk, the data runs, and
// the facts of records 0 (the MFT), 1 (its mirror) and 3 (the volume file).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace df::parts {

using Bytes = std::span<const std::uint8_t>;

// Applies the update-sequence fix-ups of one record in place; `stride` is the volume's bytes per
// sector. False (record untouched or partly fixed, to be treated as damaged) when the array does not
// fit the record or a sector's check value does not match.
bool ApplyFixups(std::span<std::uint8_t> record, std::uint32_t stride);

struct Extent {
  std::uint64_t lcn = 0;      // first cluster
  std::uint64_t clusters = 0;
};
// The mapping pairs of a non-resident attribute; false when they run past the span or are absurd.
bool DecodeDataRuns(Bytes runs, std::vector<Extent>* out);

struct MftRecord {
  bool ok = false;            // a "FILE" record whose fix-ups matched and whose attributes walked cleanly
  std::string problem;        // why not
  std::uint16_t flags = 0;    // bytes 22..23: 1 in use, 2 directory
  std::string name1, name2;   // the first and the second file name met (UTF-8)
  std::uint8_t nameSpace1 = 0, nameSpace2 = 0;  // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
  std::uint64_t size = 0;
  std::uint32_t fileAttributes = 0;
  std::string attributeList;  // " 10 30 80" ...
  // the first data attribute
  bool hasData = false;
  bool dataNonResident = false;
  std::uint64_t dataRealSize = 0;
  std::vector<Extent> dataRuns;
  // the volume file's attributes
  bool hasVolumeInfo = false;
  std::string ntfsVersion;    // "3.1"
  std::uint16_t volumeFlags = 0;
  std::string volumeName;
};

// The name a listing shows: the second name unless it is only the DOS 8.3 form of the first.
std::string DisplayName(const struct MftRecord& m);
// Decodes one record (a copy is fixed up; the input is not changed).
MftRecord DecodeMftRecord(Bytes record, std::uint32_t stride);
// The same on a record the caller owns: the fix-ups are applied in place (the bytes change).
MftRecord DecodeMftRecordInPlace(std::span<std::uint8_t> record, std::uint32_t stride);

// One collected file of a scan.
struct FileEntry {
  std::uint64_t recordNumber = 0;
  std::string name;           // the long name when a record has two
  std::uint64_t size = 0;
  std::uint16_t flags = 0;
  std::uint32_t fileAttributes = 0;
  std::string attributeList;
};

struct MftScanResult {
  std::vector<FileEntry> files;
  std::uint64_t recordsRead = 0;
  std::uint64_t damaged = 0;     // fix-up mismatch or broken attributes: skipped
  std::uint64_t notInUse = 0;    // no "FILE" signature or the in-use flag clear
  std::string problem;           // why the scan could not start or stopped early
};

// Reads `n` bytes at byte offset `off` of the partition into `out`; false on a read error.
using ByteSource = std::function<bool(std::uint64_t off, std::span<std::uint8_t> out)>;

// Walks the whole MFT: record 0 is read at `mftOffset` (bytes from the partition start), its data
// runs give the MFT's real extent (a fragmented MFT is followed run by run), and the MFT is read in
// large chunks. `progress(records)` is called now and then, on the calling thread. When `*stop` turns
// true the scan ends after the chunks in work, with what it found and the problem "the scan was stopped".
MftScanResult ScanMft(const ByteSource& read, std::uint64_t mftOffset, std::uint32_t recordBytes,
                      std::uint64_t clusterBytes, std::uint32_t stride, std::uint64_t partitionBytes,
                      const std::function<void(std::uint64_t)>& progress = {},
                      const std::atomic<bool>* stop = nullptr);

}  // namespace df::parts
