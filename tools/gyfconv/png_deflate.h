// Deflate (RFC 1951) in a zlib stream (RFC 1950) for the rows of a PNG that
// shows text cells. A text picture repeats itself in known places: the cell
// to the left, the scan line above, the same line of the cell row above. The
// search for repeats looks there first, and then along a short chain of the
// last places the same four bytes stood, so it finds what a general deflater
// finds at its default level in a fraction of the time; the symbols are then
// coded with Huffman codes made for each block, as any deflater codes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.h"

namespace gyfconv {

// How far back a repeat can reach.
inline constexpr std::size_t DeflateWindow = 32768;

// Where an image of text cells repeats itself, in bytes of its filtered rows.
struct CellLayout {
  std::size_t stride = 0;     // a row: its filter byte and its pixels
  std::size_t cellBytes = 0;  // a cell's pixels in a row (0: no such cells)
  std::size_t cellRows = 0;   // the rows of one row of cells (0: no such cells)
};

// The zlib stream of `raw`, ready for a PNG's IDAT. Bands of 4 MB are
// deflated on up to `threads` threads, each reaching back into the one
// before it: the stream is the same whatever the threads.
std::vector<Byte> DeflateCellRows(std::span<const Byte> raw, const CellLayout& layout, unsigned threads = 1);

// One band of such a stream, for an image too large to hold whole: raw
// deflate of data[begin, end), whose repeats may reach back into
// data[0, begin); unless `final`, it ends on a byte (after an empty stored
// block), so that the next band's deflate follows it.
std::vector<Byte> DeflateBand(std::span<const Byte> data, const CellLayout& layout, std::size_t begin,
                              std::size_t end, bool final);
// A zlib stream's first two bytes, and its last four from the Adler-32 of
// all it holds.
inline constexpr Byte ZlibHeader[2] = {0x78, 0x9C};
void PutAdler32(std::vector<Byte>& out, std::uint32_t adler);
// The Adler-32 of some bytes, and of two runs of bytes one after the other
// (`b` of `bBytes` bytes after `a`).
std::uint32_t Adler32(std::span<const Byte> bytes);
std::uint32_t Adler32Combine(std::uint32_t a, std::uint32_t b, std::size_t bBytes);

}  // namespace gyfconv
