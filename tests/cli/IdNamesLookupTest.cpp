// Names looked up by searching the system's lists answer exactly what the whole parsed tables answer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "drives/IdNames.h"

namespace df {
namespace {

std::vector<std::string> Lines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(IdNamesLookup, SearchedNamesEqualTheParsedTables) {
  const auto pci = Lines("/usr/share/misc/pci.ids");
  if (pci.empty()) GTEST_SKIP() << "no pci.ids on this system";
  const IdNameTables& t = SystemIdNames();
  std::string vendor;
  int checked = 0;
  for (std::size_t i = 0; i < pci.size(); ++i) {
    const std::string& l = pci[i];
    if (l.size() > 6 && l[0] != '\t' && l[0] != '#')
      vendor = (l[4] == ' ' && std::all_of(l.begin(), l.begin() + 4, [](char c) { return std::isxdigit(c); }))
                   ? l.substr(0, 4)
                   : std::string();
    if (i % 37 != 0 || vendor.empty()) continue;  // a spread sample of the file
    std::string upper = vendor;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(PCIVendorName(upper), t.PCIVendorName(upper)) << upper;
    EXPECT_EQ(PCIVendorName(vendor), t.PCIVendorName(vendor)) << vendor;  // exact, upper-case keys
    if (l.size() > 7 && l[0] == '\t' && l[1] != '\t') {
      const std::string dev = l.substr(1, 4);
      EXPECT_EQ(PCIDeviceName(upper, dev), t.PCIDeviceName(upper, dev)) << upper << ":" << dev;
      EXPECT_FALSE(PCIDeviceName(upper, dev).empty()) << upper << ":" << dev;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
  // Every vendor of both lists and the ids beside it (mostly not listed): the lists are searched by
  // bisection, which must find each vendor line and nothing between them.
  std::vector<int> ids;
  for (const char* path : {"/usr/share/misc/pci.ids", "/usr/share/misc/usb.ids"})
    for (const auto& l : Lines(path))
      if (l.size() > 6 && l[4] == ' ' && std::all_of(l.begin(), l.begin() + 4, [](char c) { return std::isxdigit(c); }))
        for (int d : {-1, 0, 1}) ids.push_back(std::stoi(l.substr(0, 4), nullptr, 16) + d);
  ids.insert(ids.end(), {0x0000, 0xFFFF});
  for (int id : ids) {
    if (id < 0 || id > 0xFFFF) continue;
    const std::string key = fmt::format("{:04X}", id);
    ASSERT_EQ(PCIVendorName(key), t.PCIVendorName(key)) << key;
    ASSERT_EQ(USBVendorName(static_cast<std::int16_t>(id)), t.USBVendorName(static_cast<std::int16_t>(id))) << key;
  }
  for (int id : {0x0000, 0x1d6b, 0x152d, 0x8086, 0xffff, 0x1234})
    EXPECT_EQ(USBVendorName(static_cast<std::int16_t>(id)), t.USBVendorName(static_cast<std::int16_t>(id)))
        << fmt::format("{:04x}", id);
  for (const char* bad : {"", "80", "80866", "zzzz", "8086 "}) EXPECT_EQ(PCIVendorName(bad), "") << bad;
  EXPECT_EQ(PCIDeviceName("8086", "zz"), "");
}

}  // namespace
}  // namespace df
