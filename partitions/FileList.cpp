#include "partitions/FileList.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <tuple>

namespace df::filelist {

const std::vector<ColumnInfo>& Columns() {
  static const std::vector<ColumnInfo> columns = {
      {Column::Record, "Record", Align::Right},
      {Column::Size, "Size", Align::Right},
      {Column::Flags, "Flags", Align::Centre},
      {Column::FileAttributes, "File Attributes", Align::Centre},
      {Column::Name, "Name", Align::Left},
      {Column::AttributeList, "Attribute Types", Align::Left},
  };
  return columns;
}

namespace {

std::string_view TrimLeft(std::string_view s) {
  const auto at = s.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string_view{} : s.substr(at);
}

}  // namespace

std::string Cell(const parts::FileEntry& f, Column c) {
  switch (c) {
    case Column::Record: return fmt::format("{}", f.recordNumber);
    case Column::Name: return f.name;
    case Column::Size: return fmt::format("{}", f.size);
    case Column::Flags: return fmt::format("{:04X}", f.flags);
    case Column::FileAttributes: return fmt::format("{:08X}", f.fileAttributes);
    case Column::AttributeList: return std::string(TrimLeft(f.attributeList));
  }
  return {};
}

bool Less(const parts::FileEntry& a, const parts::FileEntry& b, Column c) {
  switch (c) {
    case Column::Record: return a.recordNumber < b.recordNumber;
    case Column::Name: return std::tie(a.name, a.recordNumber) < std::tie(b.name, b.recordNumber);
    case Column::Size: return std::tie(a.size, a.recordNumber) < std::tie(b.size, b.recordNumber);
    case Column::Flags: return std::tie(a.flags, a.recordNumber) < std::tie(b.flags, b.recordNumber);
    case Column::FileAttributes:
      return std::tie(a.fileAttributes, a.recordNumber) < std::tie(b.fileAttributes, b.recordNumber);
    case Column::AttributeList:
      return std::tie(a.attributeList, a.recordNumber) < std::tie(b.attributeList, b.recordNumber);
  }
  return false;
}

std::vector<std::size_t> Order(const std::vector<parts::FileEntry>& files, Column c, bool ascending) {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return ascending ? Less(files[x], files[y], c) : Less(files[y], files[x], c);
  });
  return order;
}

std::string TextLine(const parts::FileEntry& f) {
  std::string line;
  AppendTextLine(line, f);
  return line;
}

namespace {

// `v` in decimal, right-aligned in at least `width` columns, written at `p`; returns the end.
char* PutDecimal(char* p, std::uint64_t v, std::size_t width) {
  const fmt::format_int digits(v);
  if (digits.size() < width) p = std::fill_n(p, width - digits.size(), ' ');
  return std::copy_n(digits.data(), digits.size(), p);
}

// The low `count` hex digits of `v`, upper case, written at `p`; returns the end.
char* PutHex(char* p, std::uint32_t v, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = count - 1; i >= 0; --i) {
    p[i] = kDigits[v & 0xF];
    v >>= 4;
  }
  return p + count;
}

}  // namespace

void AppendTextLine(std::string& out, const parts::FileEntry& f) {
  // The cells as Cell() gives them, formatted in place: a listing of 200,000 files spends most of its
  // time here, so the fixed-width fields are written by hand rather than parsed from a format string.
  char head[64];  // two numbers of at most 20 digits, 4 and 8 hex digits, four blanks
  char* p = PutDecimal(head, f.recordNumber, 8);
  *p++ = ' ';
  p = PutDecimal(p, f.size, 14);
  *p++ = ' ';
  p = PutHex(p, f.flags, 4);
  *p++ = ' ';
  p = PutHex(p, f.fileAttributes, 8);
  *p++ = ' ';
  out.append(head, static_cast<std::size_t>(p - head));
  // An ASCII name (nearly every one) is as wide as it is long; any other is measured by fmt.
  if (std::all_of(f.name.begin(), f.name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out += f.name;
    if (f.name.size() < 40) out.append(40 - f.name.size(), ' ');
  } else {
    fmt::format_to(std::back_inserter(out), "{:<40}", f.name);
  }
  const std::string_view types = TrimLeft(f.attributeList);
  if (!types.empty()) {
    out += ' ';
    out += types;
  }
}

std::string Summary(const parts::MftScanResult& r) {
  return fmt::format("{} files; {} records read, {} damaged, {} not in use, {} extension records", r.files.size(),
                     r.recordsRead, r.damaged, r.notInUse, r.extensions);
}

}  // namespace df::filelist
