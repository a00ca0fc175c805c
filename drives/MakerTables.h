// Manufacturer data: code texts, web addresses, name tests and S.M.A.R.T. attribute signatures.
// Lookup order: every name test runs from the first row to the last and each match overwrites what
// earlier rows set; then every signature runs from the first row to the last, again the last match
// winning. A later row must therefore never match everything an earlier row matches (tested).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace df::tables {

struct MakerText {
  int code;
  std::string_view text;
};

// Codes without a row (0, 13, 30, 31, 32 and any other) read "n/a".
inline constexpr std::array<MakerText, 28> kMakerTexts{{
    {1, "WesternDigital"}, {2, "Hitachi"},    {3, "Samsung"},      {4, "Fujitsu"},
    {5, "Toshiba"},        {6, "IBM"},        {7, "ExcelStore"},   {8, "Maxtor"},
    {9, "Seagate"},        {10, "Quantum"},   {11, "Oracle (Sun) VirtualBox"},
    {12, "Medion"},        {14, "Samsung"},   {15, "MTron"},       {16, "Indilinx"},
    {17, "JMicron"},       {18, "Intel"},     {19, "SandForce"},   {20, "JMicron"},
    {21, "JMicron"},       {22, "OCZ"},       {23, "ADATA"},       {24, "Plextor"},
    {25, "Super Talent"},  {26, "Patriot"},   {27, "Silicon HardDisk"},
    {28, "PhotoFast"},     {29, "SanDisk"},
}};

struct MakerUrl {
  int code;
  std::string_view url;
};

// One home page per maker; codes sharing a maker share the address.
inline constexpr std::array<MakerUrl, 16> kMakerUrls{{
    {1, "https://www.westerndigital.com"},
    {2, "https://www.hitachi.com"},
    {3, "https://www.samsung.com"},
    {4, "https://www.fujitsu.com"},
    {5, "https://www.toshiba.com"},
    {6, "https://www.hitachi.com"},
    {7, "https://www.excelstor.com"},
    {8, "https://www.maxtor.com"},
    {9, "https://www.seagate.com"},
    {10, "https://www.quantum.com"},
    {14, "https://www.samsung.com"},
    {16, "https://www.indilinx.com"},
    {17, "https://www.jmicron.com"},
    {20, "https://www.jmicron.com"},
    {21, "https://www.jmicron.com"},
    {22, "https://www.ocz.com"},
}};

// Which identity text a name test looks at.
enum class NameField : std::uint8_t { Product, Vendor, Either };
// Extra condition of a name test.
enum class NameCondition : std::uint8_t { None, ProductContainsHM, IsSSD };

struct NameTest {
  NameField field;
  std::string_view prefix;  // lower case, 2 or 3 characters, compared with the start of the text
  NameCondition condition;
  int code;  // -1 leaves the code
  int unit;  // power-on unit code, -1 leaves it
  bool ssd;  // marks a solid-state drive
};

inline constexpr std::array<NameTest, 33> kNameTests{{
    {NameField::Either, "wdc", NameCondition::None, 1, 3, false},
    {NameField::Either, "hit", NameCondition::None, 2, 3, false},
    {NameField::Either, "hds", NameCondition::None, 2, 3, false},
    {NameField::Either, "hus", NameCondition::None, 2, 3, false},
    {NameField::Either, "hdp", NameCondition::None, 2, 3, false},
    {NameField::Product, "fuj", NameCondition::None, 4, 0, false},
    {NameField::Product, "tos", NameCondition::None, 5, 3, false},
    {NameField::Product, "ibm", NameCondition::None, 6, 3, false},
    {NameField::Vendor, "ibm", NameCondition::None, 6, 3, false},
    {NameField::Product, "exc", NameCondition::None, 7, 3, false},
    {NameField::Product, "max", NameCondition::None, 8, 2, false},
    {NameField::Product, "vbo", NameCondition::None, 11, -1, false},
    {NameField::Either, "sea", NameCondition::None, 9, 3, false},
    {NameField::Either, "qua", NameCondition::None, 10, 3, false},
    {NameField::Vendor, "med", NameCondition::None, 12, -1, false},
    {NameField::Product, "sam", NameCondition::None, 3, 1, false},
    {NameField::Product, "sam", NameCondition::ProductContainsHM, 3, 3, false},
    {NameField::Product, "sam", NameCondition::IsSSD, 14, 3, false},
    {NameField::Vendor, "sp", NameCondition::None, 3, 1, false},
    {NameField::Product, "st", NameCondition::None, 9, 3, false},
    {NameField::Vendor, "st", NameCondition::None, 9, 3, false},
    {NameField::Product, "ic", NameCondition::None, 6, 3, false},
    {NameField::Vendor, "ic", NameCondition::None, 6, 3, false},
    {NameField::Either, "ocz", NameCondition::None, 22, -1, true},
    {NameField::Either, "spc", NameCondition::None, -1, -1, true},
    {NameField::Either, "pat", NameCondition::None, 26, -1, true},
    {NameField::Either, "sol", NameCondition::None, -1, -1, true},
    {NameField::Either, "ssd", NameCondition::None, -1, -1, true},
    {NameField::Either, "sil", NameCondition::None, 27, -1, true},
    {NameField::Either, "pho", NameCondition::None, 28, -1, true},
    {NameField::Either, "stt", NameCondition::None, 9, -1, true},
    {NameField::Either, "sup", NameCondition::None, 25, -1, true},
    {NameField::Either, "cor", NameCondition::None, 32, -1, true},
}};

// Attribute identifiers expected in slots 1, 2, 3, … (kAny: slot not compared; list ends at the
// first kEnd). A match marks a solid-state drive and sets the code (and the unit when not -1).
inline constexpr int kAny = -1;
inline constexpr int kEnd = -2;
inline constexpr std::size_t kSignatureLength = 13;

struct Signature {
  std::array<int, kSignatureLength> ids;
  int code;
  int unit;
};

inline constexpr std::array<Signature, 18> kSignatures{{
    {{187, 0, kEnd}, 15, -1},
    {{1, 5, 9, 12, 170, 171, 172, 173, 174, 181, 183, kEnd}, 17, -1},
    {{12, 9, 194, 229, 232, 233, kEnd}, 20, -1},
    {{1, 2, 3, 5, 7, 8, 9, 10, 12, 168, 175, 192, 194}, 21, -1},
    {{1, 9, 12, 184, 195, 196, kEnd}, 16, 3},
    {{3, 4, 5, 9, 12, 192, 232, 233, kEnd}, 18, -1},
    {{3, 4, 5, 9, 12, 192, 225, kEnd}, 18, -1},
    {{9, 12, 178, 179, 180, kEnd}, 14, -1},
    {{9, 12, 175, 176, 177, 178, 179, 180, kEnd}, 14, -1},
    {{1, 5, 9, 12, 160, 161, 163, 164, 165, 166, 167, kEnd}, 31, -1},
    {{1, 5, 9, 12, 160, 161, 163, 148, 149, 150, 151, kEnd}, 31, -1},
    {{1, 5, 9, 12, 13, 100, 170, kEnd}, 19, -1},
    {{1, 5, 9, 12, 171, 172, kEnd}, 19, -1},
    {{1, 3, 4, 5, 9, 12, 232, 233, kEnd}, 22, -1},
    {{5, 9, 12, 171, 174, 187, 195, 196, kEnd}, 30, -1},
    {{5, 9, 12, 171, 174, 195, kAny, 196, kEnd}, 30, -1},
    {{1, 5, 9, 12, 177, 178, 181, 182, kEnd}, 24, -1},
    {{5, 9, 12, 171, 172, kEnd}, 29, -1},
}};

}  // namespace df::tables
