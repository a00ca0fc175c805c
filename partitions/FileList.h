// The file list of an MFT scan as a page model: the columns, the text of each cell, the order a
// column sorts in, one text line per file and the summary under the list. The window's list, the
// command line and any other renderer take their texts from here.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "partitions/Mft.h"

namespace df::filelist {

enum class Column { Record = 0, Size, Flags, FileAttributes, Name, AttributeList };
inline constexpr std::size_t kColumnCount = 6;

enum class Align { Left, Right, Centre };
struct ColumnInfo {
  Column column;
  const char* caption;
  Align align;  // numbers right, the fixed-width hex fields centred, texts left
};
// The columns in the order a list shows them (the order of the text line).
const std::vector<ColumnInfo>& Columns();

// The text of one cell: the record number and size in decimal, the record flags as 4 and the file
// attributes as 8 upper-case hex digits, the attribute types as the scan listed them (without the
// leading blank).
std::string Cell(const parts::FileEntry& f, Column c);

// Whether `a` comes before `b` when the list is sorted ascending by `c` (numbers by value, texts by
// their bytes; ties by record number, so the order is always the same).
bool Less(const parts::FileEntry& a, const parts::FileEntry& b, Column c);
// The row order of `files` sorted by `c`: indexes into `files`.
std::vector<std::size_t> Order(const std::vector<parts::FileEntry>& files, Column c, bool ascending);

// One file as a line of text: record, size, flags, attributes, the name padded to 40 and the attribute
// types (no line break).
std::string TextLine(const parts::FileEntry& f);
// The same line appended to `out` (a listing of many files builds no string per line).
void AppendTextLine(std::string& out, const parts::FileEntry& f);
// "N files; R records read, D damaged, U not in use, E extension records"
std::string Summary(const parts::MftScanResult& r);

}  // namespace df::filelist
