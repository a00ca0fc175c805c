// Name tables of the Windows version decoding: version names, product names, suite names, editions
// and the Windows 10 feature updates. Each lookup is by exact value; the first matching entry wins.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace df::windows_tables {

struct CodeName {
  std::uint32_t code;
  std::string_view name;
};

// Version code -> name; codes not listed are "Unknown Windows Version".
inline constexpr std::array kVersionNames = {
    CodeName{6, "Windows 2000"},
    CodeName{7, "Windows XP"},
    CodeName{8, "Windows .NET Server"},
    CodeName{9, "Windows Vista"},
    CodeName{10, "Windows CE"},
    CodeName{11, "Windows Server 2008"},
    CodeName{12, "Windows 7"},
    CodeName{13, "Windows Server 2008 R2"},
    CodeName{14, "Windows Server 2003"},
    CodeName{15, "Windows Server 2003 R2"},
    CodeName{17, "Windows XP Professional x64 Edition"},
    CodeName{18, "Windows 8"},
    CodeName{19, "Windows 8.1"},
    CodeName{20, "Windows Server 8"},
    CodeName{21, "Windows 10"},
};
inline constexpr std::string_view kUnknownVersionName = "Unknown Windows Version";

// Edition code -> name; others empty.
inline constexpr std::array kEditionNames = {
    CodeName{1, "Home"}, CodeName{2, "Professional"}, CodeName{3, "Server"},
    CodeName{4, "Enterprise"}, CodeName{5, "Data Center"},
};

// The whole suite mask -> name; any other mask (also a combination) is empty.
inline constexpr std::array kSuiteNames = {
    CodeName{0x1, "Small Business Suite"},
    CodeName{0x2, "Enterprise Suite"},
    CodeName{0x4, "Back Office Suite"},
    CodeName{0x10, "Terminal Suite"},
    CodeName{0x20, "Small Business Restricted Suite"},
    CodeName{0x80, "Data Center Suite"},
    CodeName{0x200, "Personal Suite"},
};

// GetProductInfo product type -> name; 0 and others empty.
inline constexpr std::array kProductNames = {
    CodeName{1, "Ultimate"},
    CodeName{2, "Home Basic"},
    CodeName{3, "Home Premium"},
    CodeName{4, "Enterprise"},
    CodeName{5, "Home Basic N"},
    CodeName{6, "Business"},
    CodeName{7, "Standard Server"},
    CodeName{8, "Datacenter Server"},
    CodeName{9, "Smallbusiness Server"},
    CodeName{10, "Enterprise Server"},
    CodeName{11, "Starter"},
    CodeName{12, "Datacenter Server (core)"},
    CodeName{14, "Enterprise Server"},
    CodeName{15, "Enterprise Server"},
    CodeName{16, "Business N"},
    CodeName{18, "HPC Edition"},
    CodeName{19, "Storage Server 2008 R2"},
    CodeName{26, "Home Premium N"},
    CodeName{27, "Enterprise N"},
    CodeName{28, "Ultimate N"},
    CodeName{34, "Home Server 2011"},
    CodeName{37, "Datacenter Server w/o Hyper-V"},
    CodeName{38, "Enterprise Server"},
    CodeName{39, "Datacenter Server w/o Hyper-V (core)"},
    CodeName{41, "Enterprise Server"},
    CodeName{42, "Hyper-V Server"},
    CodeName{47, "Starter N"},
    CodeName{48, "Professional"},
    CodeName{49, "Professional N"},
    CodeName{64, "Server Hyper Core V"},
    CodeName{72, "Enterprise Server"},
    CodeName{80, "Datacenter Server (evaluation)"},
    CodeName{84, "Enterprise N (evaluation)"},
    CodeName{103, "Professional Media Center"},
};

// Windows 10 feature updates by lowest build, newest first; the first entry whose build is at most
// the system's build wins. Below the last entry the text is empty.
struct BuildName {
  std::uint32_t minimumBuild;
  std::string_view name;
};
inline constexpr std::array kWindows10Updates = {
    BuildName{18356, "19H1 (Version 1903)"},
    BuildName{17763, "October 2018 Update - Redstone 5 (Version 1809)"},
    BuildName{17134, "April 2018 Update - Redstone 4 (Version 1803)"},
    BuildName{16299, " Fall Creators Update - Restone 3 (Version 1709)"},
    BuildName{15063, "Creators Update - Redstone 2 (Version 1703)"},
    BuildName{14393, "Anniversary Update - Redstone 1 (Version 1607)"},
    BuildName{10586, "Threshold 2 (Version 1511)"},
    BuildName{10240, "Threshold 1 (Version 1507)"},
};

template <std::size_t N>
constexpr std::string_view NameOf(const std::array<CodeName, N>& table, std::uint32_t code,
                                  std::string_view otherwise = {}) {
  for (const auto& e : table)
    if (e.code == code) return e.name;
  return otherwise;
}

}  // namespace df::windows_tables
