// Texts of the ATA major version bits (IDENTIFY word 80) and minor version codes (word 81).
// Lookup: the major text is that of the highest set bit among 1..12; a minor code is looked up by
// exact value (each code occurs once), an unlisted code gives the " Minor Version 0x…" form.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace df::tables {

struct AtaMajorVersion {
  int bit;
  std::string_view text;
};

inline constexpr std::array<AtaMajorVersion, 12> kAtaMajorVersions{{
    {1, "ATA/ATAPI-1"}, {2, "ATA/ATAPI-2"}, {3, "ATA/ATAPI-3"}, {4, "ATA/ATAPI-4"},
    {5, "ATA/ATAPI-5"}, {6, "ATA/ATAPI-6"}, {7, "ATA/ATAPI-7"}, {8, "ATA8-ACS"},
    {9, "ACS-2"},       {10, "ACS-3"},      {11, "ACS-4"},      {12, "ACS-5"},
}};

struct AtaMinorVersion {
  std::uint16_t code;
  std::string_view text;  // appended to the major text as it stands
};

inline constexpr std::array<AtaMinorVersion, 37> kAtaMinorVersions{{
    {0x0000, ""},
    {0x000D, " X3T13 1153D version 6"},
    {0x000E, " T13 1153D version 13"},
    {0x000F, " X3T13 1153D version 7"},
    {0x0010, " T13 1153D version 18"},
    {0x0011, " T13 1153D version 15"},
    {0x0012, " ANSI INCITS 317-1998"},
    {0x0013, " T13 1321D version 3"},
    {0x0014, " T13 1153D version 14"},
    {0x0015, " T13 1321D version 1"},
    {0x0016, " ANSI INCITS 340-2000"},
    {0x0017, " 1153D version 17"},
    {0x0018, " 1410D version 0"},
    {0x0019, " T13 1410D version 3a"},
    {0x001A, " T13 1532D version 1"},
    {0x001B, " T13 1410D version 2"},
    {0x001C, " T13 1410D version 1"},
    {0x001D, " ANSI INCITS 397-2005"},
    {0x001E, " T13 1532D version 0"},
    {0x001F, " revision 3b"},
    {0x0021, " T13 1532D version 4a"},
    {0x0022, " ANSI INCITS 361-2002"},
    {0x0027, " revision 3c"},
    {0x0028, " revision 6"},
    {0x0029, " revision 4"},
    {0x0031, " revision 2"},
    {0x0033, " revision 3e"},
    {0x0039, " revision 4c"},
    {0x0042, " revision 3f"},
    {0x0052, " revision 3b"},
    {0x005E, " revision 5"},
    {0x006D, " revision 4"},
    {0x0082, " ANSI INCITS 482-2012"},
    {0x0107, " revision 2d"},
    {0x010A, " ANSI INCITS 522-2014"},
    {0x0110, " revision 3"},
    {0x011B, " revision 4"},
}};

}  // namespace df::tables
