/*
 * Turns .jhf text into glyphs made of polylines, one record at a time. ParseJhf drives the loop,
 * while Reader holds the position and line number that all steps share, so header, margins and
 * points must be taken in file order. The first malformed record ends the parse, and the result
 * then carries the error beside the glyphs completed before it.
 */
#include "platform/hershey.h"

#include <cctype>
#include <charconv>

namespace pc::hershey {
namespace {

// Reads a record's characters across line breaks: the original files wrap
// long records, and the break is no part of the coordinates.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  int Line() const { return line_; }

  void SkipBlankLines() {
    while (pos_ < text_.size()) {
      std::size_t end = text_.find('\n', pos_);
      std::string_view rest = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
      bool blank = true;
      for (char c : rest) {
        if (c != ' ' && c != '\r' && c != '\t') blank = false;
      }
      // Returns with the position still at the line's start, because leading spaces belong to the
      // fixed-width header.
      if (!blank) return;
      pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      ++line_;
    }
  }

  // The next character of the record, skipping line ends; false at the end.
  bool Next(char& c) {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
      // Breaks are counted just before the character after them, so Line() names the line of the
      // character last returned.
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    c = text_[pos_++];
    return true;
  }

  // Drops whatever follows the record on its last line (trailing blanks).
  void EndRecord() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (pos_ < text_.size()) {
      ++pos_;
      ++line_;
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Accepts leading spaces only: "  12" gives 12, while "12 " and an all-blank field fail.
bool ParseField(std::string_view field, int& value) {
  std::size_t a = field.find_first_not_of(' ');
  if (a == std::string_view::npos) return false;
  field.remove_prefix(a);
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc{} && ptr == field.data() + field.size();
}

}  // namespace

ParseResult ParseJhf(std::string_view text) {
  ParseResult result;
  Reader in(text);
  auto fail = [&](int line, std::string_view what) {
    result.error = "line " + std::to_string(line) + ": " + std::string(what);
    return result;
  };
  for (;;) {
    in.SkipBlankLines();
    if (in.AtEnd()) break;
    // Saved before the header is read, since the header itself may wrap onto another line.
    int line = in.Line();
    std::string head;
    char c;
    while (head.size() < 8 && in.Next(c)) head += c;
    if (head.size() < 8) return fail(line, "record shorter than its header");
    ParsedGlyph glyph;
    int count = 0;
    if (!ParseField(std::string_view(head).substr(0, 5), glyph.number)) return fail(line, "bad glyph number");
    // The count includes the margin pair, so 1 is valid and gives a glyph without strokes.
    if (!ParseField(std::string_view(head).substr(5, 3), count) || count < 1) return fail(line, "bad coordinate count");
    std::vector<Point> stroke;
    for (int i = 0; i < count; ++i) {
      char a, b;
      if (!in.Next(a) || !in.Next(b)) return fail(in.Line(), "record ends before its coordinates");
      if (a < ' ' || a > '~' || b < ' ' || b > '~') return fail(in.Line(), "coordinate out of range");
      // Tested before the pen lift, so a first pair " R" is read as margins -50 and 0. The pair
      // "JZ" gives -8 and 8.
      if (i == 0) {
        glyph.left = a - 'R';
        glyph.right = b - 'R';
      } else if (a == ' ' && b == 'R') {
        // Repeated lifts add nothing, which keeps the rule that each stroke has at least one
        // point.
        if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
        stroke.clear();
      } else {
        stroke.push_back({a - 'R', b - 'R'});
      }
    }
    // The last stroke has no pen lift after it and is stored here.
    if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
    result.glyphs.push_back(std::move(glyph));
    in.EndRecord();
  }
  return result;
}

}  // namespace pc::hershey
