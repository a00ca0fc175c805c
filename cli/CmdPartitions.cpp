// `partitions`: the partition table of a drive; `partition`: the partition information page;
// `files`: the files an NTFS partition's MFT lists; `label`: set a volume label.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/Commands.h"
#include "cli/Props.h"
#include "partitions/FileList.h"
#include "platform/StandbyGuard.h"
#include "partitions/PartitionPage.h"
#include "partitions/PartitionTableReader.h"
#include "settings/SettingsReaders.h"

namespace df::cli {

namespace {

struct PartOptions {
  std::string key;
  int part = 0;
  std::string label;
};


int RunPartitions(Context& ctx, const PartOptions& o) {
  auto d = ctx.Drive(o.key);
  if (!d) return 1;
  if (ctx.Opts().json) {
    nlohmann::json j = nlohmann::json::object();
    AddPartitionProps(*d, j);
    ctx.Out() << JsonText(j) << "\n";
    return 0;
  }
  auto& out = ctx.Out();
  out << "Partitioning Scheme: " << d->Drive_Partitioning_Scheme() << "\n";
  out << "Disk ID (MBR): " << d->Drive_DiskIDMBR() << "\n";
  out << "Bootloader: " << d->Drive_Bootloader() << "\n";
  out << "Sector Size: " << d->BytesPerSector() << "\n";
  for (const auto& n : d->Partitions().Notes) out << "Note: " << n << "\n";
  if (d->PartitionsLeftUnread()) {
    out << "Partitions: " << platform::kAsleepNotRead << " (the drive is in standby; --wake reads them)\n";
    return 0;
  }
  if (d->Partition_Count() == 0) {
    out << "No partitions.\n";
    return 0;
  }
  out << fmt::format("{:>3} {:>12} {:>12} {:>24} {:<10} {:<30} {:<4} {:<16} {:<12} {:<10} {:<8} {}\n", "#", "Start",
                     "Sectors", "Size", "Type", "Name", "Boot", "Mount Point", "Label", "Serial", "FS", "Free");
  for (int i = 1; i <= d->Partition_Count(); ++i) {
    std::string name = d->Partition_Filesystem(i);
    if (d->Partition_IsGPT(i)) name = d->Partition_GPT_Type(i).empty() ? d->Partition_GPT_TypeGuid(i) : d->Partition_GPT_Type(i);
    const auto* r = d->PartitionAt(i);
    out << fmt::format("{:>3} {:>12} {:>12} {:>24} {:<10} {:<30} {:<4} {:<16} {:<12} {:<10} {:<8} {}\n", i,
                       d->Partition_StartSector(i), r ? parts::SizeInSectors(*r) : 0, d->Partition_Size(i),
                       fmt::format("0x{:X}", d->Partition_Type(i)), name, d->Partition_Bootable(i) ? "yes" : "no",
                       r && !r->DriveChar.empty() ? r->DriveChar : "-", d->Partition_Label(i), d->Partition_Serial(i),
                       d->Partition_FileSystemName(i), d->Partition_FreeBytes(i));
    if (d->Partition_IsGPT(i))
      out << fmt::format("    GPT type {} \"{}\"\n", d->Partition_GPT_TypeGuid(i), d->Partition_GPT_Name(i));
    if (r && !r->Problem.empty()) out << "    Problem: " << r->Problem << "\n";
  }
  return 0;
}

bool CheckPart(Context& ctx, clsDiskFacts& d, int p) {
  if (RefusedAsleep(ctx, d, fmt::format("partition {}", p))) return false;
  if (p >= 1 && p <= d.Partition_Count()) return true;
  ctx.Err() << fmt::format("diskfacts-cli: drive has no partition {} (it has {})\n", p, d.Partition_Count());
  return false;
}

int RunPage(Context& ctx, const PartOptions& o) {
  auto d = ctx.Drive(o.key);
  if (!d || !CheckPart(ctx, *d, o.part)) return 1;
  const auto page = BuildPartitionPage(*d, o.part, ReadFlag(ctx.Settings(), "HS"));
  if (ctx.Opts().json) {
    auto arr = nlohmann::json::array();
    for (const auto& r : page.rows) {
      if (r.kind == PageRow::Kind::Section) arr.push_back({{"section", r.caption}});
      else if (r.kind == PageRow::Kind::Row) arr.push_back({{"caption", r.caption}, {"value", r.value}});
    }
    nlohmann::json j = {{"rows", arr}, {"vbrSector", page.vbrTarget}};
    if (!page.sixCaption.empty()) {
      j["tool6"] = page.sixCaption;
      if (page.sixHasTarget) j["tool6Sector"] = page.sixTarget;
    }
    ctx.Out() << JsonText(j) << "\n";
    return 0;
  }
  bool first = true;
  for (const auto& r : page.rows) {
    if (r.kind == PageRow::Kind::Section) ctx.Out() << (first ? "" : "\n") << r.caption << "\n";
    else if (r.kind == PageRow::Kind::Row) ctx.Out() << r.caption << ": " << r.value << "\n";
    first = false;
  }
  return 0;
}

int RunFiles(Context& ctx, const PartOptions& o) {
  auto d = ctx.Drive(o.key);
  if (!d || !CheckPart(ctx, *d, o.part)) return 1;
  const bool json = ctx.Opts().json;
  // The text listing is written while the scan still reads the MFT (the scan hands the files over as
  // they are put together, one call at a time); the JSON document, whose counts come before its files,
  // once it is done.
  std::string buf;
  parts::FileSink sink;
  if (!json)
    sink = [&ctx, &buf](std::span<const parts::FileEntry> files) {
      for (const auto& f : files) {
        filelist::AppendTextLine(buf, f);
        buf += '\n';
        if (buf.size() >= (64u << 10)) {
          ctx.Out().write(buf.data(), static_cast<std::streamsize>(buf.size()));
          buf.clear();
        }
      }
    };
  const auto t0 = std::chrono::steady_clock::now();
  // The count is redrawn ten times a second at most: a line per chunk read would cost the scan more
  // than it shows.
  auto shown = std::chrono::steady_clock::time_point{};
  auto res = d->EnumFiles(
      o.part,
      [&ctx, &shown](std::uint64_t n) {
        const auto now = std::chrono::steady_clock::now();
        if (now - shown < std::chrono::milliseconds(100)) return;
        shown = now;
        const std::string line = fmt::format("\rrecords read: {}", n);
        ctx.RawErr().write(line.data(), static_cast<std::streamsize>(line.size())).flush();
      },
      sink);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  ctx.RawErr() << fmt::format("\rrecords read: {} in {:.3f} s\n", res.recordsRead, took.count());
  if (!res.problem.empty()) ctx.Err() << "diskfacts-cli: " << res.problem << "\n";
  if (json) {
    WriteFilesJson(ctx.Out(), res);
  } else {
    ctx.Out().write(buf.data(), static_cast<std::streamsize>(buf.size()));
    ctx.Out() << filelist::Summary(res) << "\n";
  }
  return res.problem.empty() ? 0 : 1;
}

int RunLabel(Context& ctx, const PartOptions& o) {
  auto d = ctx.Drive(o.key);
  if (!d || !CheckPart(ctx, *d, o.part)) return 1;
  const std::string why = d->Partition_SetName(o.part, o.label);
  if (!why.empty()) {
    ctx.Err() << "diskfacts-cli: label not set: " << why << "\n";
    return 1;
  }
  ctx.Out() << "Label set.\n";
  return 0;
}

}  // namespace

namespace {

// Whether JsonText writes `s` as it stands between quotes: printable ASCII without quote or backslash
// (nearly every name).
bool JsonPlain(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
  });
}

// A string as JSON, as JsonText writes it: a plain one between quotes, anything else through the JSON
// library (escapes, invalid UTF-8 replaced).
void AppendJsonString(std::string& buf, const std::string& s) {
  if (!JsonPlain(s)) {
    buf += JsonText(s);
    return;
  }
  buf += '"';
  buf += s;
  buf += '"';
}

// A file's string member as JSON text: `s` itself when it is plain (written between quotes), else its
// escaped form with the quotes, made in `scratch`.
struct JsonMember {
  std::string_view text;
  bool quote;
  std::size_t Size() const { return text.size() + (quote ? 2 : 0); }
};
JsonMember AsJsonMember(const std::string& s, std::string& scratch) {
  if (JsonPlain(s)) return {s, true};
  scratch = JsonText(s);
  return {scratch, false};
}

}  // namespace

// The scan as JSON, the same document as one tree dumped with JsonText, written one file at a time
// through a small buffer: a tree of 200,000 files took several times the memory and the time of the
// scan itself. Each file's object is put together in place (its size is known before it is written):
// appending its dozen pieces one call at a time had cost more than the scan.
void WriteFilesJson(std::ostream& out, const parts::MftScanResult& res) {
  using namespace std::string_view_literals;
  std::string buf = fmt::format("{{\n  \"damaged\": {},\n  \"extensionRecords\": {},\n  \"files\": [", res.damaged,
                                res.extensions);
  constexpr std::size_t kFlushAt = 64u << 10;
  buf.reserve(kFlushAt + 4096);
  constexpr auto kOpen = ",\n    {\n      \"attributes\": "sv, kFileAttributes = ",\n      \"fileAttributes\": "sv,
                 kFlags = ",\n      \"flags\": "sv, kName = ",\n      \"name\": "sv, kRecord = ",\n      \"record\": "sv,
                 kSize = ",\n      \"size\": "sv, kClose = "\n    }"sv;
  constexpr std::size_t kFixed = kOpen.size() + kFileAttributes.size() + kFlags.size() + kName.size() +
                                 kRecord.size() + kSize.size() + kClose.size() + 4 * 20;  // four numbers
  std::string typesScratch, nameScratch;
  for (std::size_t i = 0; i < res.files.size(); ++i) {
    const auto& f = res.files[i];
    const JsonMember types = AsJsonMember(f.attributeList, typesScratch);
    const JsonMember name = AsJsonMember(f.name, nameScratch);
    const std::size_t at = buf.size();
    buf.resize(at + kFixed + types.Size() + name.Size());
    char* p = buf.data() + at;
    auto put = [&p](std::string_view t) { p = std::copy(t.begin(), t.end(), p); };
    auto number = [&p](std::uint64_t v) {
      const fmt::format_int digits(v);
      p = std::copy_n(digits.data(), digits.size(), p);
    };
    auto member = [&p, &put](const JsonMember& m) {
      if (m.quote) *p++ = '"';
      put(m.text);
      if (m.quote) *p++ = '"';
    };
    put(i ? kOpen : kOpen.substr(1));
    member(types);
    put(kFileAttributes);
    number(f.fileAttributes);
    put(kFlags);
    number(f.flags);
    put(kName);
    member(name);
    put(kRecord);
    number(f.recordNumber);
    put(kSize);
    number(f.size);
    put(kClose);
    buf.resize(static_cast<std::size_t>(p - buf.data()));
    if (buf.size() >= kFlushAt) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  buf += res.files.empty() ? "]" : "\n  ]";
  fmt::format_to(std::back_inserter(buf), ",\n  \"notInUse\": {},\n  \"problem\": ", res.notInUse);
  AppendJsonString(buf, res.problem);
  fmt::format_to(std::back_inserter(buf), ",\n  \"recordsRead\": {}\n}}\n", res.recordsRead);
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

void RegisterPartitionCommands(CLI::App& app, Action& run) {
  auto o = std::make_shared<PartOptions>();
  const char* keyHelp = "Drive key, as 'list' shows it (0D, 1D)";
  auto* parts = app.add_subcommand("partitions", "Show the partition table of a drive (default: the first)");
  parts->add_option("KEY", o->key, keyHelp);
  parts->callback([&run, o] { run = [o](Context& ctx) { return RunPartitions(ctx, *o); }; });

  auto* page = app.add_subcommand("partition", "Show the partition information page of one partition");
  page->add_option("KEY", o->key, keyHelp)->required();
  page->add_option("PART", o->part, "Partition number, as 'partitions' shows it")->required();
  page->callback([&run, o] { run = [o](Context& ctx) { return RunPage(ctx, *o); }; });

  auto* files = app.add_subcommand("files", "List the files in the MFT of an NTFS partition");
  files->add_option("KEY", o->key, keyHelp)->required();
  files->add_option("PART", o->part, "Partition number, as 'partitions' shows it")->required();
  files->callback([&run, o] { run = [o](Context& ctx) { return RunFiles(ctx, *o); }; });

  auto* label = app.add_subcommand("label", "Set the volume label of a mounted partition");
  label->add_option("KEY", o->key, keyHelp)->required();
  label->add_option("PART", o->part, "Partition number, as 'partitions' shows it")->required();
  label->add_option("LABEL", o->label, "The new label")->required();
  label->callback([&run, o] { run = [o](Context& ctx) { return RunLabel(ctx, *o); }; });
}

}  // namespace df::cli
