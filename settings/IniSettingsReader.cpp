#include "settings/IniSettingsReader.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "drives/TextHelpers.h"
#include "settings/SettingsKeys.h"

namespace df {

namespace {

// Text is kept as UTF-16 code units while it is unescaped, as QSettings does: an escape "\xNNNN" is one
// code unit.
using Units = std::u16string;

void AppendUtf8AsUnits(std::string_view s, Units& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF && cont(1)) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD, len = 1;
    } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD, len = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
}

std::string UnitsToUtf8(const Units& u) {
  std::string out;
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t cp = u[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The next logical line from `pos`: leading blanks skipped, a line break inside quotes or after a
// backslash continues it, a ';' outside quotes ends it (and a line starting with ';' is a comment).
// False at the end of the text. `equals` is the offset of the first '=' outside quotes, or npos.
bool ReadLine(std::string_view data, std::size_t& pos, std::size_t& start, std::size_t& len, std::size_t& equals) {
  const std::size_t n = data.size();
  bool inQuotes = false;
  equals = std::string_view::npos;
  start = pos;
  while (start < n && IsSpace(data[start])) ++start;
  std::size_t i = start;
  while (i < n) {
    const char ch = data[i];
    if (ch != '=' && ch != '\n' && ch != '\r' && ch != '\\' && ch != '"' && ch != ';') {
      ++i;
      continue;
    }
    ++i;
    if (ch == '=') {
      if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
    } else if (ch == '\n' || ch == '\r') {
      if (i == start + 1) {
        ++start;
      } else if (!inQuotes) {
        --i;
        break;
      }
    } else if (ch == '\\') {
      if (i < n) {
        const char c1 = data[i++];
        if (i < n) {
          const char c2 = data[i];
          if ((c1 == '\n' && c2 == '\r') || (c1 == '\r' && c2 == '\n')) ++i;
        }
      }
    } else if (ch == '"') {
      inQuotes = !inQuotes;
    } else {  // ';'
      if (i == start + 1) {
        while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
        while (i < n && IsSpace(data[i])) ++i;
        start = i;
      } else if (!inQuotes) {
        --i;
        break;
      }
    }
  }
  pos = i;
  len = i - start;
  return len > 0;
}

// A key or section name: "%XX" and "%UXXXX" are characters, a backslash is the group separator '/'.
Units UnescapedKey(std::string_view key) {
  Units decoded;
  AppendUtf8AsUnits(key, decoded);
  Units out;
  std::size_t i = 0;
  const std::size_t size = decoded.size();
  while (i < size) {
    const char16_t ch = decoded[i];
    if (ch == u'\\') {
      out += u'/';
      ++i;
      continue;
    }
    if (ch != u'%' || i == size - 1) {
      out += ch;
      ++i;
      continue;
    }
    std::size_t digits = 2, first = i + 1;
    if (decoded[i + 1] == u'U') {
      ++first;
      digits = 4;
    }
    bool ok = first + digits <= size;
    unsigned value = 0;
    for (std::size_t k = 0; ok && k < digits; ++k) {
      const char16_t d = decoded[first + k];
      const int h = d < 128 ? HexValue(static_cast<char>(d)) : -1;
      if (h < 0) ok = false;
      else value = value * 16 + static_cast<unsigned>(h);
    }
    if (!ok) {
      out += u'%';
      ++i;
      continue;
    }
    out += static_cast<char16_t>(value);
    i = first + digits;
  }
  return out;
}

void ChopTrailingBlanks(Units& s, std::size_t limit) {
  while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
}

// A value: quotes group text (and keep its blanks), commas outside quotes make a list, backslash
// escapes as in C ("\xNNNN" hexadecimal and "\NNN" octal code units); blanks around an unquoted piece
// are dropped.
bool UnescapedValue(std::string_view str, Units& result, std::vector<Units>& list) {
  static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                         {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  bool isList = false, inQuotes = false, quoted = false, endsInBackslash = false;
  std::size_t i = 0;
  const std::size_t n = str.size();
  auto skipBlanks = [&] {
    while (i < n && (str[i] == ' ' || str[i] == '\t')) ++i;
  };
  skipBlanks();
  std::size_t chopLimit = result.size();
  while (i < n) {
    const char c = str[i];
    if (c == '\\') {
      ++i;
      if (i >= n) {
        endsInBackslash = true;  // QSettings keeps the blanks before it
        break;
      }
      const char e = str[i++];
      bool simple = false;
      for (const auto& esc : kEscapes)
        if (e == esc[0]) {
          result += static_cast<char16_t>(esc[1]);
          simple = true;
          break;
        }
      if (simple) {
        chopLimit = result.size();  // an escaped character is never dropped as a blank
        continue;
      }
      if ((e == 'x' && i < n && HexValue(str[i]) >= 0) || (e >= '0' && e <= '7')) {
        const bool hex = e == 'x';
        std::uint16_t v = hex ? 0 : static_cast<std::uint16_t>(e - '0');
        while (i < n) {
          const int d = hex ? HexValue(str[i]) : (str[i] >= '0' && str[i] <= '7' ? str[i] - '0' : -1);
          if (d < 0) break;
          v = static_cast<std::uint16_t>((v << (hex ? 4 : 3)) + d);
          ++i;
        }
        result += static_cast<char16_t>(v);
        chopLimit = result.size();
        continue;
      }
      if (e == '\n' || e == '\r') {
        if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != e) ++i;
      }
      // any other escaped character is dropped
      chopLimit = result.size();
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) {
        skipBlanks();
        chopLimit = result.size();
      }
      continue;
    }
    if (c == ',' && !inQuotes) {
      if (!quoted) ChopTrailingBlanks(result, chopLimit);
      isList = true;
      list.push_back(result);
      result.clear();
      quoted = false;
      ++i;
      skipBlanks();
      chopLimit = 0;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
    AppendUtf8AsUnits(str.substr(i, j - i), result);
    i = j;
  }
  if (!quoted && !endsInBackslash) ChopTrailingBlanks(result, chopLimit);
  if (isList) list.push_back(result);
  return isList;
}

// A stored text as QSettings turns it into a value and QtSettingsStore into text: "@@" stands for a
// leading "@", "@String(...)" and "@ByteArray(...)" for their contents, "@Invalid()" for nothing; the
// other typed forms (which this program never writes) read as an empty text.
std::string TextOfValue(const Units& s) {
  const std::string t = UnitsToUtf8(s);
  if (t.empty() || t[0] != '@') return t;
  if (t.back() == ')') {
    if (t.rfind("@ByteArray(", 0) == 0) return t.substr(11, t.size() - 12);
    if (t.rfind("@String(", 0) == 0) return t.substr(8, t.size() - 9);
    for (const char* typed : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid()"})
      if (t.rfind(typed, 0) == 0) return {};
  }
  if (t.rfind("@@", 0) == 0) return t.substr(1);
  return t;
}

}  // namespace

std::map<std::string, std::string> ParseQtIniSettings(std::string_view data, bool* formatError) {
  std::map<std::string, std::string> out;
  bool ok = true;
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  const std::string wanted = std::string(kSettingsSection) + "/";
  std::string section;  // "" for the top level, else "Name/"
  std::size_t pos = 0, start = 0, len = 0, equals = 0;
  while (ReadLine(data, pos, start, len, equals)) {
    const std::string_view line = data.substr(start, len);
    if (line[0] == '[') {
      const auto close = line.find(']');
      std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
      if (close == std::string_view::npos) ok = false;
      name = Trimmed(name);
      auto lower = [](std::string_view s) {
        std::string l(s);
        for (char& c : l) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return l;
      };
      if (lower(name) == "general") section.clear();
      else if (lower(name) == "%general") section = "General/";
      else section = UnitsToUtf8(UnescapedKey(name)) + "/";
      continue;
    }
    if (equals == std::string_view::npos) {
      if (line[0] != ';') ok = false;
      continue;
    }
    const std::string key = section + UnitsToUtf8(UnescapedKey(Trimmed(data.substr(start, equals - start))));
    Units value;
    std::vector<Units> list;
    std::string text;
    if (UnescapedValue(data.substr(equals + 1, start + len - equals - 1), value, list)) {
      for (std::size_t k = 0; k < list.size(); ++k) text += (k ? ", " : "") + TextOfValue(list[k]);
    } else {
      text = TextOfValue(value);
    }
    // The keys of section "Settings" itself (not of a group below it); a later line wins.
    if (key.size() > wanted.size() && key.compare(0, wanted.size(), wanted) == 0 &&
        key.find('/', wanted.size()) == std::string::npos)
      out[key.substr(wanted.size())] = std::move(text);
  }
  if (formatError) *formatError = !ok;
  return out;
}

std::string DefaultUserSettingsFile() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string app(kSettingsApplication);
  return base + "/" + app + "/" + app + ".conf";
}

IniSettingsReader::IniSettingsReader(const std::string& iniFile)
    : file_(iniFile.empty() ? DefaultUserSettingsFile() : iniFile) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;  // no file yet: every key has its default
  std::ostringstream ss;
  ss << in.rdbuf();
  values_ = ParseQtIniSettings(ss.str(), &formatError_);
}

std::string IniSettingsReader::Get(const std::string& key, const std::string& def) const {
  if (formatError_) return def;
  const auto it = values_.find(key);
  return it == values_.end() ? def : it->second;
}

void IniSettingsReader::Save(const std::string& key, const std::string&) {
  throw SettingsReadOnly("the setting " + key + " cannot be stored by this program (its settings are read-only)");
}

void IniSettingsReader::DeleteAll() {
  throw SettingsReadOnly("the settings cannot be reset by this program (its settings are read-only)");
}

}  // namespace df
