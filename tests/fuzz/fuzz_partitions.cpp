// A fuzzed disk image through the partition table reader (MBR, extended chain, GPT, superfloppy), each
// partition's boot sector and ext superblock, MFT records and data runs, and a whole MFT scan (the input
// as the start of a volume with 512-byte clusters and its MFT at byte 2048).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "partitions/BootRecord.h"
#include "partitions/Mft.h"
#include "partitions/PartitionTableReader.h"
#include "partitions/PartitionTables.h"

using namespace df;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  volatile std::size_t sink = 0;
  for (std::uint32_t sectorSize : {512u, 4096u}) {
    const auto table = parts::ReadPartitionTableFromImage(image, sectorSize);
    sink = sink + table.Partitions.size() + table.Notes.size() + table.BootLoader.size();
    for (const auto& p : table.Partitions) {
      const std::uint64_t first = parts::FirstSector(p) * sectorSize;
      if (first >= size) continue;
      const auto boot = image.subspan(static_cast<std::size_t>(first));
      const auto d = parts::DecodeBootSector(boot.first(std::min<std::size_t>(boot.size(), 512)), 7, false);
      sink = sink + d.OemName.size();
      if (boot.size() > 1024) sink = sink + parts::DecodeExtSuperblock(boot.subspan(1024));
    }
  }
  sink = sink + parts::RecogniseBootLoader(image).size() + parts::DecodeGptHeader(image).entryCount;
  for (std::size_t recordBytes : {1024u, 4096u}) {
    const auto r = parts::DecodeMftRecord(image.first(std::min<std::size_t>(size, recordBytes)));
    sink = sink + r.name.size() + r.problem.size();
  }
  std::vector<parts::Extent> runs;
  sink = sink + parts::DecodeDataRuns(image, &runs) + runs.size();
  // The volume is said to be larger than the input: what lies beyond cannot be read.
  const parts::ByteSource read = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (off > size || out.size() > size - off) return false;
    if (!out.empty()) std::memcpy(out.data(), data + off, out.size());
    return true;
  };
  const auto scan = parts::ScanMft(read, 2048, 1024, 512, 1u << 20);
  sink = sink + scan.files.size() + scan.damaged + scan.notInUse + scan.problem.size();
  (void)sink;
  return 0;
}
