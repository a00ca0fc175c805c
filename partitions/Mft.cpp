#include "partitions/Mft.h"

#include <fmt/format.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <tuple>
#include <thread>
#include <utility>

#include "drives/Bytes.h"
#include "partitions/Utf16.h"

namespace df::parts {

namespace {

// " 80", " 100": an attribute type as the listing shows it, upper-case hex without leading zeros.
void AppendTypeHex(std::string& out, std::uint32_t type) {
  char buf[9];
  int n = 0;
  do {
    buf[8 - n++] = "0123456789ABCDEF"[type & 0xF];
    type >>= 4;
  } while (type);
  out += ' ';
  out.append(buf + 9 - n, static_cast<std::size_t>(n));
}

// Room for `n` files. A long list is asked to live in huge pages where the system offers them: filling
// it page by page would otherwise cost a scan of a large MFT a page fault every few dozen files.
void ReserveFileList(std::vector<FileEntry>& list, std::size_t n) {
  list.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(list.data()) + kHuge - 1) & ~(kHuge - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(list.data() + list.capacity()) & ~(kHuge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // a hint; failure is harmless
#endif
}

}  // namespace

bool ApplyFixups(std::span<std::uint8_t> rec) {
  constexpr std::size_t stride = kFixupStride;
  if (rec.size() < 48) return false;
  const Bytes r(rec.data(), rec.size());
  const std::size_t usaOff = le16(r, 4);
  const std::size_t usaCount = le16(r, 6);  // check value + one entry per stride
  if (usaCount < 2 || (usaCount - 1) * stride != rec.size()) return false;
  if (usaOff < 8 || usaOff + 2 * usaCount > rec.size()) return false;
  const std::uint8_t c0 = rec[usaOff], c1 = rec[usaOff + 1];
  for (std::size_t i = 1; i < usaCount; ++i) {
    const std::size_t end = i * stride - 2;
    if (rec[end] != c0 || rec[end + 1] != c1) return false;
  }
  for (std::size_t i = 1; i < usaCount; ++i) {
    const std::size_t end = i * stride - 2;
    rec[end] = rec[usaOff + 2 * i];
    rec[end + 1] = rec[usaOff + 2 * i + 1];
  }
  return true;
}

bool DecodeDataRuns(Bytes runs, std::vector<Extent>* out) {
  std::size_t p = 0;
  std::int64_t lcn = 0;
  while (p < runs.size()) {
    const std::uint8_t h = runs[p];
    if (h == 0) return true;
    const std::size_t lenBytes = h & 0x0F, offBytes = h >> 4;
    if (lenBytes == 0 || lenBytes > 8 || offBytes > 8 || p + 1 + lenBytes + offBytes > runs.size()) return false;
    std::uint64_t len = 0;
    for (std::size_t i = 0; i < lenBytes; ++i) len |= static_cast<std::uint64_t>(runs[p + 1 + i]) << (8 * i);
    std::int64_t delta = 0;
    if (offBytes) {
      std::uint64_t d = 0;
      for (std::size_t i = 0; i < offBytes; ++i) d |= static_cast<std::uint64_t>(runs[p + 1 + lenBytes + i]) << (8 * i);
      if (offBytes < 8 && (runs[p + lenBytes + offBytes] & 0x80)) d |= ~0ull << (8 * offBytes);  // sign
      delta = static_cast<std::int64_t>(d);
    }
    p += 1 + lenBytes + offBytes;
    if (len == 0 || out->size() >= 65536) return false;
    if (offBytes == 0) continue;  // a sparse run: no clusters on disk
    // A run that points before the volume or past any possible cluster number is damage.
    if (__builtin_add_overflow(lcn, delta, &lcn) || lcn < 0) return false;
    out->push_back({static_cast<std::uint64_t>(lcn), len});
  }
  return true;
}

std::string DisplayName(const MftRecord& m) { return m.name; }

MftRecord DecodeMftRecord(Bytes in) {
  if (in.size() < 48 || std::memcmp(in.data(), "FILE", 4) != 0) {
    MftRecord m;
    m.problem = "no FILE signature";
    return m;
  }
  // One working copy per thread, so a scan does not allocate per record.
  static thread_local std::vector<std::uint8_t> rec;
  rec.assign(in.begin(), in.end());
  return DecodeMftRecordInPlace(rec);
}

MftRecord DecodeMftRecordInPlace(std::span<std::uint8_t> rec) {
  MftRecord m;
  if (rec.size() < 48 || std::memcmp(rec.data(), "FILE", 4) != 0) {
    m.problem = "no FILE signature";
    return m;
  }
  if (!ApplyFixups(rec)) {
    m.problem = "update-sequence fix-up does not match (torn or damaged record)";
    return m;
  }
  const Bytes r(rec.data(), rec.size());
  m.sequence = le16(r, 16);
  m.flags = le16(r, 22);
  m.baseRecord = le64(r, 32) & 0xFFFFFFFFFFFFull;
  m.baseSequence = le16(r, 38);
  const std::uint32_t used = std::min<std::uint32_t>(le32(r, 24), static_cast<std::uint32_t>(rec.size()));
  std::size_t off = le16(r, 20);
  if (off < 24) {
    m.problem = fmt::format("first attribute offset {} is inside the header", off);
    return m;
  }
  for (int guard = 0; guard < 1024; ++guard) {
    if (off + 8 > used) {
      m.problem = "attributes run past the record without an end marker";
      return m;
    }
    const std::uint32_t type = le32(r, off);
    if (type == 0xFFFFFFFF) {
      m.ok = true;
      m.size = m.hasData ? m.dataRealSize : m.nameSize;
      return m;
    }
    const std::uint32_t len = le32(r, off + 4);
    if (len < 16 || len % 8 != 0 || off + len > used) {
      m.problem = fmt::format("attribute 0x{:X} at {} has length {}", type, off, len);
      return m;
    }
    const Bytes a = r.subspan(off, len);
    const bool nonResident = u8(a, 8) != 0;
    const bool unnamed = u8(a, 9) == 0;
    AppendTypeHex(m.attributeList, type);
    if (type == 0x20) m.hasAttributeList = true;
    if (!nonResident && len >= 24) {
      const std::uint32_t vlen = le32(a, 16);
      const std::uint16_t voff = le16(a, 20);
      const bool valueFits = voff + static_cast<std::uint64_t>(vlen) <= len;
      const Bytes v = valueFits ? a.subspan(voff, vlen) : Bytes{};
      if (type == 0x30 && v.size() >= 66) {
        const std::uint8_t ns = u8(v, 65);
        ++m.nameCount;
        // A long name takes the place of a DOS alias met before it; otherwise the first name stays.
        if (!m.hasName || (m.nameSpace == 2 && ns != 2)) {
          const std::uint8_t n = u8(v, 64);
          m.name = Utf16ToUtf8(v, 66, std::min<std::size_t>(n, (v.size() - 66) / 2));
          m.hasName = true;
          m.nameSpace = ns;
          m.nameSize = le64(v, 48);
          m.fileAttributes = le32(v, 56);
        }
      } else if (type == 0x70 && v.size() >= 12) {
        m.hasVolumeInfo = true;
        m.ntfsVersion = fmt::format("{}.{}", u8(v, 8), u8(v, 9));
        m.volumeFlags = le16(v, 10);
      } else if (type == 0x60) {
        m.volumeName = Utf16ToUtf8(v, 0, v.size() / 2);
      } else if (type == 0x80 && unnamed && !m.hasData && valueFits) {
        m.hasData = true;
        m.dataRealSize = vlen;
      }
    } else if (nonResident && type == 0x80 && unnamed && !m.hasData && len >= 64 && le64(a, 16) == 0) {
      // The first piece (lowest VCN 0) of the data: it alone carries the stream's sizes.
      m.hasData = true;
      m.dataNonResident = true;
      m.dataRealSize = le64(a, 48);
      const std::uint16_t runOff = le16(a, 32);
      if (runOff >= 64 && runOff < len)
        if (!DecodeDataRuns(a.subspan(runOff), &m.dataRuns)) m.dataRuns.clear();
    }
    off += len;
  }
  m.problem = "too many attributes";
  return m;
}

namespace {

// A name or the data stream of a file, found in one of its extension records.
struct Piece {
  std::uint64_t base;
  std::uint16_t baseSequence;
  std::uint64_t record;
  std::string name;
  std::uint8_t nameSpace;
  bool hasName;
  std::uint64_t nameSize;
  std::uint32_t fileAttributes;
  bool hasData;
  std::uint64_t dataSize;
};

// A base record with an attribute list whose own attributes lack a long name or the data stream.
struct Pending {
  std::uint64_t record;
  std::uint16_t sequence;
  bool hasName;
  std::uint8_t nameSpace;
  bool hasData;
};

// Gives each pending file the name and the data size that its extension records hold: the first long
// name in record order (or a DOS name when it has none at all), and the size of the data's first piece.
// An extension record whose base record was reused since (another sequence number) belongs to no file.
void MergeExtensions(std::vector<FileEntry>& files, const std::vector<Pending>& pending, std::vector<Piece>& pieces) {
  if (pending.empty() || pieces.empty()) return;
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return std::tie(a.base, a.record) < std::tie(b.base, b.record); });
  for (const Pending& p : pending) {
    const auto file = std::lower_bound(files.begin(), files.end(), p.record,
                                       [](const FileEntry& f, std::uint64_t r) { return f.recordNumber < r; });
    if (file == files.end() || file->recordNumber != p.record) continue;
    bool hasName = p.hasName, hasData = p.hasData;
    std::uint8_t nameSpace = p.nameSpace;
    std::optional<std::uint64_t> nameSize;
    auto it = std::lower_bound(pieces.begin(), pieces.end(), p.record,
                               [](const Piece& x, std::uint64_t r) { return x.base < r; });
    for (; it != pieces.end() && it->base == p.record; ++it) {
      if (it->baseSequence != p.sequence) continue;
      if (it->hasName && (!hasName || (nameSpace == 2 && it->nameSpace != 2))) {
        file->name = it->name;
        file->fileAttributes = it->fileAttributes;
        nameSpace = it->nameSpace;
        hasName = true;
        nameSize = it->nameSize;
      }
      if (it->hasData && !hasData) {
        file->size = it->dataSize;
        hasData = true;
      }
    }
    if (!hasData && nameSize) file->size = *nameSize;
  }
}

}  // namespace

MftScanResult ScanMft(const ByteSource& read, std::uint64_t mftOffset, std::uint32_t recordBytes,
                      std::uint64_t clusterBytes, std::uint64_t partitionBytes,
                      const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>* stop,
                      const FileSink& sink) {
  MftScanResult res;
  if (recordBytes < 256 || recordBytes > 65536 || clusterBytes == 0) {
    res.problem = "the boot sector gives no usable MFT record or cluster size";
    return res;
  }
  if (partitionBytes && mftOffset + recordBytes > partitionBytes) {
    res.problem = "the MFT lies beyond the end of the partition";
    return res;
  }
  std::vector<std::uint8_t> r0(recordBytes);
  if (!read(mftOffset, r0)) {
    res.problem = "record 0 of the MFT cannot be read";
    return res;
  }
  const MftRecord m0 = DecodeMftRecord(r0);
  if (!m0.ok || !m0.dataNonResident || m0.dataRuns.empty()) {
    res.problem = "record 0 of the MFT gives no extent of the MFT" + (m0.problem.empty() ? "" : " (" + m0.problem + ")");
    return res;
  }
  std::uint64_t total = m0.dataRealSize;
  if (total == 0 || (partitionBytes && total > partitionBytes)) {
    res.problem = fmt::format("the MFT size {} is impossible for this partition", total);
    return res;
  }
  const std::uint64_t records = total / recordBytes;
  // The MFT's extents are cut into chunks of about 256 KiB. A few workers (the calling thread among
  // them) each take the next chunk, read it into their own buffer and decode it while it is still in
  // that core's cache; the chunks' files are put together in MFT order.
  constexpr std::size_t kChunk = 256u << 10;
  struct Chunk {
    std::uint64_t pos;
    std::size_t bytes;
    std::uint64_t firstRecord;
  };
  std::vector<Chunk> chunks;
  std::uint64_t planned = 0;
  for (const Extent& e : m0.dataRuns) {
    if (planned >= records) break;
    if (e.clusters > partitionBytes / clusterBytes + 1 || e.lcn > partitionBytes / clusterBytes) {
      res.problem = "a run of the MFT lies beyond the end of the partition";
      break;
    }
    std::uint64_t pos = e.lcn * clusterBytes;
    std::uint64_t left = std::min(e.clusters * clusterBytes, (records - planned) * recordBytes);
    if (partitionBytes && pos + left > partitionBytes) left = partitionBytes - pos;
    left -= left % recordBytes;
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max<std::size_t>(kChunk - kChunk % recordBytes, recordBytes)));
      chunks.push_back({pos, n, planned});
      planned += n / recordBytes;
      pos += n;
      left -= n;
    }
  }

  struct ChunkResult {
    std::vector<FileEntry> files;
    std::vector<Piece> pieces;      // what the chunk's extension records hold
    std::vector<Pending> pending;   // its files whose name or data may lie in extension records
    std::size_t firstPending = SIZE_MAX;  // where the first of them is in `files`
    std::uint64_t damaged = 0, notInUse = 0, extensions = 0;
    std::atomic<bool> scanned{false};  // its files are ready to join
  };
  std::vector<ChunkResult> out(chunks.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stopped{false};
  auto scanChunk = [&](const Chunk& c, ChunkResult& cr, std::vector<std::uint8_t>& buf) {
    buf.resize(c.bytes);
    bool ok = false;
    try {
      ok = read(c.pos, buf);
    } catch (...) {
      ok = false;
    }
    const std::size_t n = c.bytes / recordBytes;
    if (!ok) {
      cr.damaged = n;
      return;
    }
    cr.files.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::span<std::uint8_t> rec(buf.data() + k * recordBytes, recordBytes);
      if (std::memcmp(rec.data(), "FILE", 4) != 0) {
        ++cr.notInUse;
        continue;
      }
      MftRecord m = DecodeMftRecordInPlace(rec);  // the chunk is ours: fixed up where it lies
      if (!m.ok) {
        ++cr.damaged;
        continue;
      }
      if (!(m.flags & 1)) {
        ++cr.notInUse;
        continue;
      }
      if (m.baseRecord != 0) {
        ++cr.extensions;
        if (m.hasName || m.hasData)
          cr.pieces.push_back({m.baseRecord, m.baseSequence, c.firstRecord + k, std::move(m.name), m.nameSpace,
                               m.hasName, m.nameSize, m.fileAttributes, m.hasData, m.dataRealSize});
        continue;
      }
      if (m.hasAttributeList && (!m.hasName || m.nameSpace == 2 || !m.hasData)) {
        if (cr.pending.empty()) cr.firstPending = cr.files.size();
        cr.pending.push_back({c.firstRecord + k, m.sequence, m.hasName, m.nameSpace, m.hasData});
      }
      FileEntry& f = cr.files.emplace_back();
      f.recordNumber = c.firstRecord + k;
      f.name = std::move(m.name);
      f.size = m.size;
      f.flags = m.flags;
      f.fileAttributes = m.fileAttributes;
      f.attributeList = std::move(m.attributeList);
    }
  };
  // A finished chunk's files join the result as soon as every chunk before it has joined, so the joining
  // overlaps the decoding of the chunks still in work.
  std::mutex joinLock;
  std::size_t joined = 0;  // chunks [0, joined) are in the result
  std::vector<Piece> pieces;
  std::vector<Pending> pending;
  // The files [0, handed) went to the sink; from `heldAt` on (the first file that waits for its
  // extension records) they go at the end.
  std::size_t handed = 0, heldAt = SIZE_MAX;
  ReserveFileList(res.files, static_cast<std::size_t>(std::min<std::uint64_t>(records, 1u << 20)));
  bool sinkFailed = false;  // a sink that threw (out of memory) is handed nothing more
  auto handOver = [&](std::size_t upTo) {
    if (!sink || sinkFailed || upTo <= handed) return;
    const std::size_t from = std::exchange(handed, upTo);
    try {
      sink(std::span<const FileEntry>(res.files.data() + from, upTo - from));
    } catch (...) {
      sinkFailed = true;
      failed = true;
    }
  };
  auto join = [&](ChunkResult& cr, std::size_t i) {
    if (heldAt == SIZE_MAX && cr.firstPending != SIZE_MAX) heldAt = res.files.size() + cr.firstPending;
    res.recordsRead += chunks[i].bytes / recordBytes;
    res.damaged += cr.damaged;
    res.notInUse += cr.notInUse;
    res.extensions += cr.extensions;
    std::move(cr.files.begin(), cr.files.end(), std::back_inserter(res.files));
    std::vector<FileEntry>().swap(cr.files);
    std::move(cr.pieces.begin(), cr.pieces.end(), std::back_inserter(pieces));
    std::move(cr.pending.begin(), cr.pending.end(), std::back_inserter(pending));
  };
  // Takes chunks until none is left; the calling thread reports progress after each of its chunks.
  auto work = [&](bool reports) {
    std::vector<std::uint8_t> buf;
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= chunks.size() || failed.load()) return;
      if (stop && stop->load()) {
        stopped = true;
        return;
      }
      try {
        scanChunk(chunks[i], out[i], buf);
        out[i].scanned.store(true, std::memory_order_release);
        // Whoever holds the lock joins what is ready; a worker that finds it taken goes on decoding
        // rather than wait, and what is left over is joined at the end.
        if (std::unique_lock<std::mutex> hold(joinLock, std::try_to_lock); hold.owns_lock()) {
          const std::size_t before = joined;
          for (; joined < chunks.size() && out[joined].scanned.load(std::memory_order_acquire); ++joined)
            join(out[joined], joined);
          if (joined > before) handOver(std::min(heldAt, res.files.size()));
        }
      } catch (...) {  // out of memory: stop taking chunks, keep what was found
        failed = true;
        return;
      }
      const std::uint64_t d = done.fetch_add(chunks[i].bytes / recordBytes) + chunks[i].bytes / recordBytes;
      if (reports && progress) progress(d);
    }
  };
  const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  const std::size_t helpers = std::min<std::size_t>(cores - 1, chunks.size() > 1 ? chunks.size() - 1 : 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work, false);
    } catch (...) {  // no thread to be had: the calling thread does it all
      break;
    }
  }
  work(true);
  for (auto& t : threads) t.join();
  if (progress) progress(done.load());
  // What is left to join (and, after a failure, what was scanned beyond the gap it left).
  for (std::size_t i = joined; i < chunks.size(); ++i) {
    if (!out[i].scanned.load()) continue;
    try {
      join(out[i], i);
    } catch (...) {
      failed = true;
      break;
    }
  }
  try {
    MergeExtensions(res.files, pending, pieces);
  } catch (...) {
    failed = true;
  }
  handOver(res.files.size());
  if (failed && res.problem.empty()) res.problem = "the scan ran out of memory; the files found so far are listed";
  if (stopped && res.problem.empty()) res.problem = "the scan was stopped";
  return res;
}

}  // namespace df::parts
