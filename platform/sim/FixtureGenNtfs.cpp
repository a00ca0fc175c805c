/*
 * Writes a small NTFS volume into an existing disk-image buffer from the "ntfs" object of a
 * description, throwing std::runtime_error on bad input. Helpers build single attributes as byte
 * blocks (resident values, a one-run data attribute, standard information, a file name, an empty
 * index root), and Record packs a list of them into one 1024-byte FILE record with update-sequence
 * fix-ups. WriteNtfsVolume places a boot sector at the start sector and the MFT at cluster 4. The
 * MFT holds system records 0 to 15, empty slots 16 to 23, and then one record per described entry.
 * The first four records are copied to cluster 2 as the mirror. No file contents are written: user
 * files and most system files get sparse runs.
 */
#include "platform/sim/FixtureGenNtfs.h"

#include "platform/sim/FixtureGen.h"

#include <stdexcept>
#include <string>

namespace df::sim {

namespace {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSector = 512;
constexpr std::size_t kCluster = 4096;   // 8 sectors
constexpr std::size_t kRecord = 1024;
constexpr std::uint64_t kMirrorCluster = 2;
constexpr std::uint64_t kMftCluster = 4;
constexpr std::uint64_t kFirstUserRecord = 24;  // 16..23 are reserved slots, left empty
constexpr std::uint64_t kRootRecord = 5;

// Writes the low `n` bytes of `v` little-endian; at() throws std::out_of_range rather than writing
// past the buffer.
void PutLe(Bytes& b, std::size_t off, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.at(off + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A missing key yields `def`; a present but malformed value throws with the label "ntfs.<key>".
std::uint64_t Number(const json& o, const char* key, std::uint64_t def) {
  return o.contains(key) ? DescriptionNumber(o.at(key), std::string("ntfs.") + key) : def;
}

// UTF-16LE of an ASCII name (the demo's names are plain).
Bytes Utf16(const std::string& s) {
  Bytes out;
  for (unsigned char c : s) {
    if (c >= 0x80) throw std::runtime_error("ntfs: names must be ASCII: " + s);
    out.push_back(c);
    out.push_back(0);
  }
  return out;
}

Bytes Resident(std::uint32_t type, const Bytes& value) {
  // The header is 24 bytes and the value is padded to 8 bytes. For example, a 76-byte value gives
  // a 104-byte attribute; the length at offset 4 includes the padding, while offset 16 keeps the
  // unpadded size.
  Bytes a(24 + (value.size() + 7) / 8 * 8, 0);
  PutLe(a, 0, type, 4);
  PutLe(a, 4, a.size(), 4);
  PutLe(a, 16, value.size(), 4);
  PutLe(a, 20, 24, 2);
  std::copy(value.begin(), value.end(), a.begin() + 24);
  return a;
}

// A non-resident data attribute of `size` bytes: one run at `lcn`, or a sparse run when lcn is 0.
Bytes NonResidentData(std::uint64_t size, std::uint64_t lcn) {
  // Even a zero size claims one cluster, so allocated (offset 40) is never 0. For example, size
  // 5000 gives 2 clusters and an allocated size of 8192.
  const std::uint64_t clusters = std::max<std::uint64_t>(1, (size + kCluster - 1) / kCluster);
  Bytes runs;
  runs.push_back(lcn ? 0x44 : 0x04);  // 4-byte length, 4-byte offset (none when sparse)
  for (int i = 0; i < 4; ++i) runs.push_back(static_cast<std::uint8_t>(clusters >> (8 * i)));
  if (lcn)
    for (int i = 0; i < 4; ++i) runs.push_back(static_cast<std::uint8_t>(lcn >> (8 * i)));
  // The zero byte ends the run list; 10 bytes pad to 16 (an 80-byte attribute), or 6 sparse bytes
  // pad to 8 (72 bytes).
  runs.push_back(0);
  Bytes a(64 + (runs.size() + 7) / 8 * 8, 0);
  PutLe(a, 0, 0x80, 4);
  PutLe(a, 4, a.size(), 4);
  a[8] = 1;                                // non-resident
  PutLe(a, 24, clusters - 1, 8);           // last VCN
  PutLe(a, 32, 64, 2);                     // runs offset
  PutLe(a, 40, clusters * kCluster, 8);    // allocated
  PutLe(a, 48, size, 8);                   // real size
  PutLe(a, 56, size, 8);                   // initialised
  std::copy(runs.begin(), runs.end(), a.begin() + 64);
  return a;
}

Bytes StandardInformation(std::uint32_t fileAttributes) {
  Bytes v(48, 0);
  const std::uint64_t t = 132000000000000000ull;  // a fixed time (2019), so the image never changes
  for (int i = 0; i < 4; ++i) PutLe(v, 8 * static_cast<std::size_t>(i), t, 8);
  PutLe(v, 32, fileAttributes, 4);
  return v;
}

Bytes FileName(const std::string& name, std::uint64_t size, std::uint32_t fileAttributes) {
  const Bytes n = Utf16(name);
  // Utf16 runs first, so a non-ASCII name reports that error before the length check. Because
  // names are ASCII, name.size() is also the UTF-16 character count stored at 64.
  if (name.empty() || name.size() > 255) throw std::runtime_error("ntfs: a name must have 1..255 characters");
  Bytes v(66 + n.size(), 0);
  PutLe(v, 0, kRootRecord | (static_cast<std::uint64_t>(kRootRecord) << 48), 8);  // parent: the root
  const std::uint64_t t = 132000000000000000ull;
  for (int i = 0; i < 4; ++i) PutLe(v, 8 + 8 * static_cast<std::size_t>(i), t, 8);
  // The allocated size is the real size rounded up to whole clusters. For example, 5000 gives
  // 8192.
  PutLe(v, 40, (size + kCluster - 1) / kCluster * kCluster, 8);
  PutLe(v, 48, size, 8);
  PutLe(v, 56, fileAttributes, 4);
  v[64] = static_cast<std::uint8_t>(name.size());
  v[65] = 3;  // Win32 and DOS
  std::copy(n.begin(), n.end(), v.begin() + 66);
  return v;
}

// A whole record: header, attributes, end marker, and the update-sequence fix-ups of its two sectors.
Bytes Record(std::uint64_t number, std::uint16_t flags, const std::vector<Bytes>& attrs) {
  Bytes r(kRecord, 0);
  r[0] = 'F', r[1] = 'I', r[2] = 'L', r[3] = 'E';
  // The fix-up array sits at 48: the check value, then the saved last two bytes of each 512-byte
  // sector. The first attribute therefore starts at the 8-aligned offset 56.
  PutLe(r, 4, 48, 2);   // update sequence array
  PutLe(r, 6, 3, 2);    // check value + one entry per sector
  PutLe(r, 16, 1, 2);   // sequence number
  PutLe(r, 18, 1, 2);   // links
  PutLe(r, 20, 56, 2);  // first attribute
  PutLe(r, 22, flags, 2);
  std::size_t off = 56;
  for (const Bytes& a : attrs) {
    // The 8 extra bytes reserve room for the end marker written after the loop.
    if (off + a.size() + 8 > kRecord) throw std::runtime_error("ntfs: a record's attributes do not fit 1024 bytes");
    std::copy(a.begin(), a.end(), r.begin() + static_cast<std::ptrdiff_t>(off));
    off += a.size();
  }
  PutLe(r, off, 0xFFFFFFFF, 4);
  // The used size counts the 8-byte end marker.
  PutLe(r, 24, off + 8, 4);
  PutLe(r, 28, kRecord, 4);
  PutLe(r, 40, attrs.size(), 2);
  PutLe(r, 44, number, 4);
  const std::uint16_t check = 1;
  PutLe(r, 48, check, 2);
  // For each sector, its last two bytes are saved into the fix-up array and then overwritten with
  // the check value. A reader compares and restores them, so this must run after every other byte
  // of the record is final.
  for (std::size_t s = 1; s <= 2; ++s) {
    r[48 + 2 * s] = r[s * kSector - 2];
    r[48 + 2 * s + 1] = r[s * kSector - 1];
    PutLe(r, s * kSector - 2, check, 2);
  }
  return r;
}

Bytes SystemFile(std::uint64_t number, const std::string& name, std::uint64_t size, std::uint64_t lcn,
                 std::vector<Bytes> extra = {}) {
  std::vector<Bytes> attrs{Resident(0x10, StandardInformation(0x06)), Resident(0x30, FileName(name, size, 0x06))};
  for (auto& e : extra) attrs.push_back(std::move(e));
  // Only files with a size or a position get a data attribute, so $Volume and $BadClus have none.
  // lcn 0 makes the run sparse.
  if (size || lcn) attrs.push_back(NonResidentData(size, lcn));
  return Record(number, 1, attrs);
}

// Directories use record flags 3, where files use 1. The index root lists no names: its single
// entry (offset 32, length 16, flags 2) is the end entry.
Bytes Directory(std::uint64_t number, const std::string& name, std::uint32_t fileAttributes) {
  Bytes indexRoot(48, 0);
  PutLe(indexRoot, 0, 0x30, 4);     // indexes file names
  PutLe(indexRoot, 4, 1, 4);        // collation: file name
  PutLe(indexRoot, 8, kCluster, 4);
  indexRoot[12] = 1;
  PutLe(indexRoot, 16, 16, 4);      // the node header: entries follow at 16
  PutLe(indexRoot, 20, 32, 4);
  PutLe(indexRoot, 24, 32, 4);
  PutLe(indexRoot, 32 + 8, 16, 2);  // the last entry, empty
  PutLe(indexRoot, 32 + 12, 2, 4);
  return Record(number, 3,
                {Resident(0x10, StandardInformation(fileAttributes)), Resident(0x30, FileName(name, 0, 0x10000000 | fileAttributes)),
                 Resident(0x90, indexRoot)});
}

}  // namespace

void WriteNtfsVolume(Bytes& image, const json& ntfs) {
  if (!ntfs.is_object()) throw std::runtime_error("ntfs: must be an object");
  // Start and sectors are counted in 512-byte sectors. The default start of 2048 puts the volume 1
  // MiB into the image.
  const std::uint64_t start = Number(ntfs, "start", 2048);
  const std::uint64_t sectors = Number(ntfs, "sectors", 0);
  const std::uint64_t serial = Number(ntfs, "serial", 0x1C2B3A4D5E6F7081ull);
  const std::string label = ntfs.value("label", std::string());
  const json files = ntfs.value("files", json::array());
  if (!files.is_array()) throw std::runtime_error("ntfs: \"files\" must be a list");
  // The MFT holds the 24 fixed slots plus one record per entry. With 3 files that is 27 records,
  // or 27648 bytes, rounded up to 28672 (7 clusters).
  const std::uint64_t records = kFirstUserRecord + files.size();
  const std::uint64_t mftBytes = (records * kRecord + kCluster - 1) / kCluster * kCluster;
  const std::uint64_t base = start * kSector;
  // Only the MFT's end is checked against the image. The boot sector and the mirror lie before it,
  // so they fit whenever the MFT does.
  if (base + kMftCluster * kCluster + mftBytes > image.size())
    throw std::runtime_error("ntfs: the volume's MFT does not fit the image; make the image larger");
  // "sectors" of 0 means the rest of the image. For example, an 8 MiB image (16384 sectors) with
  // start 2048 gives 14336 sectors.
  const std::uint64_t total = sectors ? sectors : image.size() / kSector - start;

  // The boot sector.
  Bytes boot(kSector, 0);
  boot[0] = 0xEB, boot[1] = 0x52, boot[2] = 0x90;
  const std::string oem = "NTFS    ";
  std::copy(oem.begin(), oem.end(), boot.begin() + 3);
  PutLe(boot, 11, kSector, 2);
  // 4096 / 512 gives 8 sectors per cluster.
  boot[13] = kCluster / kSector;
  boot[21] = 0xF8;
  PutLe(boot, 24, 63, 2);
  PutLe(boot, 26, 255, 2);
  PutLe(boot, 28, start, 4);
  PutLe(boot, 36, 0x00800080, 4);
  PutLe(boot, 40, total - 1, 8);  // the last sector holds the backup boot sector
  PutLe(boot, 48, kMftCluster, 8);
  PutLe(boot, 56, kMirrorCluster, 8);
  boot[64] = 0xF6;  // 2^10 bytes per MFT record
  boot[68] = 1;     // one cluster per index record
  PutLe(boot, 72, serial, 8);
  boot[510] = 0x55, boot[511] = 0xAA;
  std::copy(boot.begin(), boot.end(), image.begin() + static_cast<std::ptrdiff_t>(base));

  // The MFT: the system files, empty reserved slots, then the described files in the root.
  Bytes labelText = Utf16(label);
  Bytes volumeInfo(12, 0);
  volumeInfo[8] = 3, volumeInfo[9] = 1;  // NTFS 3.1, clean
  // The $Bitmap size below needs one bit per cluster. For example, 14336 sectors give 1792
  // clusters, so $Bitmap is 224 bytes.
  const std::uint64_t clusters = total / (kCluster / kSector);
  std::vector<Bytes> mft{
      SystemFile(0, "$MFT", records * kRecord, kMftCluster),
      SystemFile(1, "$MFTMirr", 4 * kRecord, kMirrorCluster),
      SystemFile(2, "$LogFile", 2u << 20, 0),
      SystemFile(3, "$Volume", 0, 0, {Resident(0x60, labelText), Resident(0x70, volumeInfo)}),
      SystemFile(4, "$AttrDef", 2560, 0),
      Directory(kRootRecord, ".", 0x06),
      SystemFile(6, "$Bitmap", (clusters + 7) / 8, 0),
      SystemFile(7, "$Boot", 8192, 0),
      SystemFile(8, "$BadClus", 0, 0),
      SystemFile(9, "$Secure", 262144, 0),
      SystemFile(10, "$UpCase", 131072, 0),
      Directory(11, "$Extend", 0x06),
  };
  // Records 12 to 15 are in use but carry only standard information.
  for (std::uint64_t n = 12; n < 16; ++n) mft.push_back(Record(n, 1, {Resident(0x10, StandardInformation(0))}));
  // Empty entries keep indexes equal to record numbers, and the copy below skips them, so those
  // image bytes stay as they were.
  for (std::uint64_t n = 16; n < kFirstUserRecord; ++n) mft.emplace_back();  // never used
  std::uint64_t n = kFirstUserRecord;
  for (const json& f : files) {
    if (!f.is_object() || !f.contains("name") || !f.at("name").is_string())
      throw std::runtime_error("ntfs: every file needs a \"name\"");
    const std::string name = f.at("name").get<std::string>();
    if (f.value("dir", false)) {
      mft.push_back(Directory(n++, name, 0x10));
      continue;
    }
    const std::uint64_t size = Number(f, "size", 0);
    // User files are non-directory entries with a sparse data run of the described size; no
    // content is written.
    mft.push_back(Record(n++, 1,
                         {Resident(0x10, StandardInformation(0x20)), Resident(0x30, FileName(name, size, 0x20)),
                          NonResidentData(size, 0)}));
  }
  const std::uint64_t mftAt = base + kMftCluster * kCluster;
  // Each record lands at the MFT start plus its index times 1024.
  for (std::size_t i = 0; i < mft.size(); ++i)
    if (!mft[i].empty()) std::copy(mft[i].begin(), mft[i].end(), image.begin() + static_cast<std::ptrdiff_t>(mftAt + i * kRecord));
  // The mirror holds the first four records.
  const std::uint64_t mirrorAt = base + kMirrorCluster * kCluster;
  // mft[0..3] are always full records, and the four records (4096 bytes) fill exactly the one
  // cluster at cluster 2.
  for (std::size_t i = 0; i < 4; ++i) std::copy(mft[i].begin(), mft[i].end(), image.begin() + static_cast<std::ptrdiff_t>(mirrorAt + i * kRecord));
}

}  // namespace df::sim
