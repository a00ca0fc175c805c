// Text pieces of the HTML report: escaping of outside values and the 8-bit code page the file is
// written in (Windows-1252, each line ended by CR LF).
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace df::report {

// An outside value (from a drive, a file system, the system or the user) as HTML text: "&", "<", ">",
// the double and the single quote become character references; control characters (below U+0020,
// U+007F and U+0080..U+009F) and bytes that are not UTF-8 become ".". Input and output are UTF-8.
std::string Escape(std::string_view utf8);

// One byte of a sector as the character column of a hex table shows it: 0 and the control bytes
// become ".", every other byte the Windows-1252 character of that code (escaped, as UTF-8); the five
// codes Windows-1252 leaves undefined become "." too.
std::string SectorChar(std::uint8_t byte);

// UTF-8 text in Windows-1252; a character the code page cannot hold becomes "?", and so does every
// byte that is not part of a UTF-8 sequence.
std::string ToWindows1252(std::string_view utf8);

// Writes lines in Windows-1252, each followed by CR LF.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void Line(std::string_view utf8);
  std::ostream& Stream() { return out_; }

 private:
  std::ostream& out_;
};

}  // namespace df::report
