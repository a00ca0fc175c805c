// The keys of section "Settings": name, encoding, default text and accepted range, as one table.
#pragma once
#include <array>
#include <climits>
#include <string>
#include <string_view>

namespace df {

// The application and section every key lives under.
inline constexpr std::string_view kSettingsApplication = "ORLDF";
inline constexpr std::string_view kSettingsSection = "Settings";

enum class SettingEncoding {
  Flag,    // "0"/"False" off, "True" or any other number on
  Number,  // decimal text
  Size,    // twips, decimal text of a single-precision number
  Text,    // stored as is
};

struct SettingKey {
  std::string_view name;
  SettingEncoding encoding;
  std::string_view defaultText;
  // Accepted range of a number; a stored number outside it counts as not converting.
  long minimum = LONG_MIN;
  long maximum = LONG_MAX;
};

// Every key the program reads or writes. Names are unique (checked by a test); the attribute-table
// column widths are "l2c_3_" + the column id.
inline constexpr std::array kSettingKeys = {
    SettingKey{"DAP", SettingEncoding::Flag, "1"},
    SettingKey{"WndW", SettingEncoding::Size, "10000"},
    SettingKey{"WndH", SettingEncoding::Size, "10000"},
    SettingKey{"Left", SettingEncoding::Size, "0"},
    SettingKey{"Top", SettingEncoding::Size, "0"},
    SettingKey{"SplitterY", SettingEncoding::Size, "5700"},
    SettingKey{"AUI", SettingEncoding::Number, "0", 0, 4},
    SettingKey{"ASI", SettingEncoding::Number, "0", 0, 4},
    SettingKey{"WT", SettingEncoding::Number, "0", 0, 7},
    SettingKey{"AES", SettingEncoding::Flag, "0"},
    SettingKey{"HS", SettingEncoding::Flag, "0"},
    SettingKey{"AM", SettingEncoding::Flag, "0"},
    SettingKey{"S_SSD", SettingEncoding::Flag, "1"},
    // Periodic reads (refresh, history, tray, watch) leave a drive in standby or sleep alone.
    SettingKey{"SkipSleeping", SettingEncoding::Flag, "1"},
    // The dated S.M.A.R.T. history database: recorded or not, and the minutes between two stored
    // readings of a drive.
    SettingKey{"HistoryDB", SettingEncoding::Flag, "1"},
    SettingKey{"HistoryDBInterval", SettingEncoding::Number, "10", 1, 1440},
    SettingKey{"Fontname", SettingEncoding::Text, "Times New Roman"},
    SettingKey{"Fontsize", SettingEncoding::Number, "12"},
    SettingKey{"Fontbold", SettingEncoding::Flag, "0"},
    SettingKey{"Fontitalic", SettingEncoding::Flag, "0"},
    SettingKey{"l2c_3_1", SettingEncoding::Number, "300", 0},
    SettingKey{"l2c_3_2", SettingEncoding::Number, "75", 0},
    SettingKey{"l2c_3_3", SettingEncoding::Number, "75", 0},
    SettingKey{"l2c_3_4", SettingEncoding::Number, "100", 0},
    SettingKey{"l2c_3_10", SettingEncoding::Number, "200", 0},
    SettingKey{"l2c_3_5", SettingEncoding::Number, "150", 0},
    SettingKey{"l2c_3_6", SettingEncoding::Number, "100", 0},
    // Addresses of the online services (web server, mail, search engine, PCI database, picture link).
    SettingKey{"WebServer", SettingEncoding::Text, "http://diskfacts.example"},
    SettingKey{"MailAddress", SettingEncoding::Text, "info@diskfacts.example"},
    SettingKey{"SearchEngine", SettingEncoding::Text, "https://search.diskfacts.example"},
    SettingKey{"PciDatabase", SettingEncoding::Text, "https://pci-ids.diskfacts.example"},
    SettingKey{"PicturePage", SettingEncoding::Text, "http://diskfacts.example/"},
};

// The splitter position used when any geometry value fails to load.
inline constexpr float kSplitterFallbackTwips = 5000.0f;

// The table entry of a key, or nullptr for a name the table does not hold.
constexpr const SettingKey* FindSettingKey(std::string_view name) {
  for (const auto& k : kSettingKeys)
    if (k.name == name) return &k;
  return nullptr;
}

// The key of one column width of the attribute table ("l2c_3_" + id).
inline std::string ColumnWidthKey(int columnId) { return "l2c_3_" + std::to_string(columnId); }

}  // namespace df
