// A real terminal emulator (libvterm) for the tests: the host's bytes go in,
// the cells and modes come out.
#pragma once
#include <vterm.h>

#include <cstdio>
#include <string>

#include "platform/vga_palette.h"

namespace pc::terminal::testing {

class Emulator {
 public:
  Emulator(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) -> int {
      auto* self = static_cast<Emulator*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
      if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = val->boolean;
      if (prop == VTERM_PROP_MOUSE) self->mouse = val->number;
      if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    for (int i = 0; i < 16; ++i) vterm_state_get_palette_color(vterm_obtain_state(vt_), i, &defaults_[i]);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
  }

  // libvterm keeps a palette but does not read OSC 4 and OSC 104: done here,
  // so that a host that loads its colours into the palette can be checked.
  //
  // This libvterm does not carry a UTF-8 sequence over from one write to the
  // next (it shows U+FFFD for both halves), while a pty hands a large frame
  // over in pieces cut anywhere: an unfinished sequence at the end of a piece
  // waits for the next one.
  void Feed(const std::string& piece) {
    std::string bytes = held_ + piece;
    held_.clear();
    std::size_t lead = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((c & 0xC0) != 0x80) {
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) lead = bytes.size() - back;
        break;
      }
    }
    held_ = bytes.substr(lead);
    bytes.resize(lead);
    vterm_input_write(vt_, bytes.data(), bytes.size());
    osc_ += bytes;
    for (;;) {
      std::size_t start = osc_.find("\x1b]");
      if (start == std::string::npos) {
        osc_.clear();
        return;
      }
      std::size_t end = osc_.find("\x1b\\", start);
      if (end == std::string::npos) {
        osc_.erase(0, start);
        return;
      }
      std::string body = osc_.substr(start + 2, end - start - 2);
      osc_.erase(0, end + 2);
      unsigned index = 0, r = 0, g = 0, b = 0;
      if (std::sscanf(body.c_str(), "4;%u;rgb:%x/%x/%x", &index, &r, &g, &b) == 4 && index < 16) {
        VTermColor c;
        vterm_color_rgb(&c, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
        vterm_state_set_palette_color(vterm_obtain_state(vt_), static_cast<int>(index), &c);
      } else if (body == "104") {
        for (int i = 0; i < 16; ++i) vterm_state_set_palette_color(vterm_obtain_state(vt_), i, &defaults_[i]);
      }
    }
  }
  Rgb PaletteColor(int index) const {
    VTermColor c;
    vterm_state_get_palette_color(vterm_obtain_state(vt_), index, &c);
    return Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
  }

  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  char32_t Glyph(int row, int col) const {
    char32_t c = Cell(row, col).chars[0];
    return c == 0 ? U' ' : c;
  }
  // The row as text; only ASCII is kept, everything else shows as '?'.
  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      char32_t g = Glyph(row, c);
      s += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return s;
  }
  std::string Text() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) s += Row(r) + "\n";
    return s;
  }
  Rgb ToRgb(VTermColor c) const {
    vterm_screen_convert_color_to_rgb(screen_, &c);
    return Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool altScreen = false;
  int mouse = 0;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermColor defaults_[16];
  std::string osc_;
  std::string held_;  // the start of a UTF-8 sequence cut off by the last piece
  int rows_, cols_;
};

}  // namespace pc::terminal::testing
