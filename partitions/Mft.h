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

// NTFS protects its records in strides of 512 bytes, whatever the sector size of the volume (a 4096-byte
// record on a 4Kn volume still carries 8 check values).
inline constexpr std::uint32_t kFixupStride = 512;

// Applies the update-sequence fix-ups of one record in place. False (record untouched or partly fixed,
// to be treated as damaged) when the array does not fit the record or a stride's check value does not
// match.
bool ApplyFixups(std::span<std::uint8_t> record);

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
  std::uint16_t sequence = 0; // bytes 16..17
  // Bytes 32..39: the base record of an extension record (record number and sequence); 0 in a base
  // record. An extension record holds attributes its base record had no room for; it is no file.
  std::uint64_t baseRecord = 0;
  std::uint16_t baseSequence = 0;
  bool hasAttributeList = false;  // an attribute 0x20: some of the file's attributes lie in extension records
  // The file's name: the first name met that is not only the DOS 8.3 alias of another; the first DOS
  // name when there is no other. A file with several hard links has one name per link.
  std::string name;
  bool hasName = false;
  std::uint8_t nameSpace = 0;  // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
  int nameCount = 0;
  std::uint64_t nameSize = 0;  // the real size the chosen name's attribute records (often out of date)
  std::uint64_t size = 0;      // the unnamed data stream's size when the record holds it, else nameSize
  std::uint32_t fileAttributes = 0;
  std::string attributeList;  // " 10 30 80" ...
  // the unnamed data attribute (the file's contents; named streams do not count), its first piece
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

// The name a listing shows (MftRecord::name).
std::string DisplayName(const struct MftRecord& m);
// Decodes one record (a copy is fixed up; the input is not changed).
MftRecord DecodeMftRecord(Bytes record);
// The same on a record the caller owns: the fix-ups are applied in place (the bytes change).
MftRecord DecodeMftRecordInPlace(std::span<std::uint8_t> record);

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
  std::uint64_t extensions = 0;  // extension records: their names and data count for their base record
  std::string problem;           // why the scan could not start or stopped early
};

// Receives a scan's files in record order while the scan still runs, each file once; the span is
// valid during the call only.
using FileSink = std::function<void(std::span<const FileEntry> files)>;

// Reads `n` bytes at byte offset `off` of the partition into `out`; false on a read error.
using ByteSource = std::function<bool(std::uint64_t off, std::span<std::uint8_t> out)>;

// Walks the whole MFT: record 0 is read at `mftOffset` (bytes from the partition start), its data
// runs give the MFT's real extent (a fragmented MFT is followed run by run), and the MFT is read in
// large chunks. Every file is listed once, by its base record: a name or a data stream that lies in
// an extension record counts for the base record. `progress(records)` is called now and then, on the
// calling thread. When `*stop` turns true the scan ends after the chunks in work, with what it found
// and the problem "the scan was stopped".
// `sink`, when given, is handed the files as they are put together, so a listing can be written while
// the MFT is still being read: one call at a time, on any of the scan's threads, the last one before
// ScanMft returns; together the calls hand over exactly the result's files. A file that waits for its
// extension records holds itself and every file after it back until the end of the scan.
MftScanResult ScanMft(const ByteSource& read, std::uint64_t mftOffset, std::uint32_t recordBytes,
                      std::uint64_t clusterBytes, std::uint64_t partitionBytes,
                      const std::function<void(std::uint64_t)>& progress = {},
                      const std::atomic<bool>* stop = nullptr, const FileSink& sink = {});

}  // namespace df::parts
