// What the command-line front end writes reaches a terminal as text only: model names, labels and
// server answers are shown, never obeyed (no escape sequences, title changes or bells), and its JSON
// stays valid whatever bytes a drive reports.
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace df::cli {

// `text` as it may reach a terminal: tab and line feed pass, every other control character (C0, DEL,
// C1) and every bidirectional formatting character is written as \uXXXX, and every byte that is not
// part of well-formed UTF-8 becomes "?". Inside a JSON string the escapes keep their meaning.
// With `final` false an incomplete UTF-8 sequence at the end is left over: *consumed says how many
// bytes of `text` were handled.
std::string TerminalSafe(std::string_view text, bool final = true, std::size_t* consumed = nullptr);

// The JSON document `j` as text; bytes that are not UTF-8 become U+FFFD, so it always parses.
std::string JsonText(const nlohmann::json& j, int indent = 2);

// The stream buffer behind TerminalStream: collects what is written and passes it through
// TerminalSafe to the target on flush (and whenever its buffer fills).
class TerminalBuf final : public std::streambuf {
 public:
  explicit TerminalBuf(std::ostream& target);
  ~TerminalBuf() override;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void Emit(bool final);
  std::ostream& target_;
  std::string pending_;
};

// An output stream in front of `target` (standard output or error) that lets only safe text through.
// Target() is the stream itself, for bytes meant as they are (a raw sector dump); it is flushed first.
class TerminalStream final : public std::ostream {
 public:
  explicit TerminalStream(std::ostream& target);
  ~TerminalStream() override;
  std::ostream& Target();

 private:
  std::ostream& target_;
  TerminalBuf buf_;
};

}  // namespace df::cli
