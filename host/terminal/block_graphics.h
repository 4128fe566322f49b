// The graphics screen drawn in character cells: each cell split into blocks
// (two half blocks, four quadrants or six sextants), each block showing one
// of the cell's two colours.
#pragma once
#include <cstdint>
#include <vector>

#include "host/terminal/framebuffer_changes.h"
#include "host/terminal/image_rect.h"
#include "host/terminal/screen_writer.h"

namespace pc::terminal {

enum class BlockGlyphs : std::uint8_t {
  HalfBlocks,  // U+2580: 1x2 blocks a cell, in every font
  Quadrants,   // U+2596..U+259F with the half blocks: 2x2, in nearly every font
  Sextants,    // U+1FB00..U+1FB3B with the half blocks: 2x3, drawn well only by terminals that draw them themselves
};

struct BlockShape {
  int across = 1, down = 2;
};
constexpr BlockShape ShapeOf(BlockGlyphs glyphs) {
  switch (glyphs) {
    case BlockGlyphs::Quadrants: return {2, 2};
    case BlockGlyphs::Sextants: return {2, 3};
    default: return {1, 2};
  }
}

// The character whose ink covers the blocks of `mask` (bit 0 the top left
// block, then row by row), U' ' for none.
char32_t BlockGlyph(BlockGlyphs glyphs, unsigned mask);

// The framebuffer scaled to fit cols x rows with its 4:3 shape kept (a cell
// taken as twice as high as wide) and centred on black. Each block takes one of its
// cell's two colours; both colours and the blocks are chosen together so
// that thin lines of a colour rare in the cell (rings, bolts, the strokes of
// a caption) stay visible while broad areas keep their outline. Returns
// where the picture went, in blocks.
ImageRect ComposeBlocks(const DisplayView& view, BlockGlyphs glyphs, int cols, int rows, Frame& frame);

// The graphics screen in cells as ComposeBlocks draws it, kept from frame to
// frame: after the first, only the cells whose pixels (or those around them
// that weigh in their choice) changed are composed again.
class BlockPicture {
 public:
  // The next Compose composes every cell (the terminal is drawn anew).
  void Invalidate() { valid_ = false; }
  // The cells of the view's picture on cols x rows cells.
  const Frame& Compose(const DisplayView& view, BlockGlyphs glyphs, int cols, int rows);
  // Where the picture went, in blocks.
  const ImageRect& Placed() const { return placed_; }

 private:
  Frame frame_;
  BlockGlyphs glyphs_ = BlockGlyphs::HalfBlocks;
  bool valid_ = false;
  ImageRect placed_;
  FramebufferChanges changes_;
  std::vector<bool> redo_;  // the cells composed again this frame
};

}  // namespace pc::terminal
