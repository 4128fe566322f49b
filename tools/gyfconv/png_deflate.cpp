#include "tools/gyfconv/png_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <queue>
#include <thread>

namespace gyfconv {
namespace {

constexpr std::size_t Window = DeflateWindow;
constexpr std::size_t MinMatch = 3, MaxMatch = 258;
constexpr int HashBits = 14;
// The places along a chain of equal four bytes looked at beyond the
// picture's own: a text picture's repeats are mostly where it says.
constexpr int ChainDepth = 16;
// A match this long is taken without looking one byte further.
constexpr std::size_t NiceLength = MaxMatch;
// Past this length a match's places go into the chains more sparsely.
constexpr std::size_t LongMatch = 64;
// Bytes of the rows a band holds: every band is deflated on its own, so a
// large image's go on several threads at once, and the file is the same
// whatever their number.
constexpr std::size_t BandBytes = std::size_t{4} << 20;
// Symbols a block holds before its codes are made anew.
constexpr std::size_t BlockSymbols = 1 << 15;

constexpr std::uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block's header gives the code lengths' own code.
constexpr std::uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length and distance to their symbols.
struct CodeTables {
  std::uint8_t length[MaxMatch + 1];  // 3..258 to 0..28
  std::uint8_t nearDistance[257];     // 1..256 to 0..15
  std::uint8_t farDistance[256];      // (distance - 1) >> 7 for 257..32768
  CodeTables() {
    for (int code = 0; code < 29; ++code) {
      for (int n = 0; n < (1 << LengthExtra[code]) && LengthBase[code] + n <= 258; ++n) {
        length[LengthBase[code] + n] = static_cast<std::uint8_t>(code);
      }
    }
    length[258] = 28;
    const auto codeOf = [](int d) {
      int code = 29;
      while (DistanceBase[code] > d) --code;
      return static_cast<std::uint8_t>(code);
    };
    for (int d = 1; d <= 256; ++d) nearDistance[d] = codeOf(d);
    for (int i = 2; i < 256; ++i) farDistance[i] = codeOf(i * 128 + 1);
  }
  int Distance(std::uint32_t d) const { return d <= 256 ? nearDistance[d] : farDistance[(d - 1) >> 7]; }
};
const CodeTables Tables;

// A literal (distance 0) or a match.
struct Symbol {
  std::uint16_t value;     // the byte, or the match's length
  std::uint16_t distance;  // 0 for a literal
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<Byte>& out) : out_(out) {}
  void Put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.push_back(static_cast<Byte>(acc_));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void Align() {
    if (used_ > 0) out_.push_back(static_cast<Byte>(acc_));
    acc_ = 0, used_ = 0;
  }

 private:
  std::vector<Byte>& out_;
  std::uint64_t acc_ = 0;
  int used_ = 0;
};

// Code lengths of at most `limit` bits for symbols of these frequencies: a
// Huffman code, its longest codes shortened where they pass the limit (as
// JPEG's coders do it), then handed out again by frequency. Every code has
// at least two symbols, so that it is complete.
void MakeLengths(const std::uint32_t* frequency, int symbols, int limit, std::uint8_t* lengths) {
  std::fill(lengths, lengths + symbols, 0);
  std::vector<int> used;
  for (int s = 0; s < symbols; ++s) {
    if (frequency[s] > 0) used.push_back(s);
  }
  for (int s = 0; used.size() < 2; ++s) {
    if (frequency[s] == 0) used.push_back(s);
  }
  const int leaves = static_cast<int>(used.size());
  // The tree: leaves 0..leaves-1, inner nodes after them.
  std::vector<std::uint64_t> weight(2 * leaves);
  std::vector<int> parent(2 * leaves, -1);
  using Entry = std::pair<std::uint64_t, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (int i = 0; i < leaves; ++i) {
    weight[i] = std::max<std::uint32_t>(frequency[used[i]], 1);
    queue.push({weight[i], i});
  }
  int next = leaves;
  while (queue.size() > 1) {
    const auto [wa, a] = queue.top();
    queue.pop();
    const auto [wb, b] = queue.top();
    queue.pop();
    weight[next] = wa + wb;
    parent[a] = parent[b] = next;
    queue.push({weight[next], next});
    ++next;
  }
  std::vector<int> count(static_cast<std::size_t>(std::max(leaves, limit) + 1), 0);
  for (int i = 0; i < leaves; ++i) {
    int depth = 0;
    for (int n = i; parent[n] >= 0; n = parent[n]) ++depth;
    ++count[static_cast<std::size_t>(depth)];
  }
  for (int length = static_cast<int>(count.size()) - 1; length > limit; --length) {
    while (count[static_cast<std::size_t>(length)] > 0) {
      int j = length - 2;
      while (count[static_cast<std::size_t>(j)] == 0) --j;
      count[static_cast<std::size_t>(length)] -= 2;
      ++count[static_cast<std::size_t>(length - 1)];
      count[static_cast<std::size_t>(j + 1)] += 2;
      --count[static_cast<std::size_t>(j)];
    }
  }
  std::sort(used.begin(), used.end(), [&](int a, int b) {
    return frequency[a] != frequency[b] ? frequency[a] > frequency[b] : a < b;
  });
  std::size_t at = 0;
  for (int length = 1; length <= limit; ++length) {
    for (int k = 0; k < count[static_cast<std::size_t>(length)]; ++k) {
      lengths[used[at++]] = static_cast<std::uint8_t>(length);
    }
  }
}

// The canonical codes of those lengths, their bits reversed, as deflate's
// bit order writes them.
void MakeCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
  int count[16] = {}, next[16] = {};
  for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  for (int length = 1, code = 0; length < 16; ++length) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  for (int s = 0; s < symbols; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    int code = next[length]++, reversed = 0;
    for (int i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// One block of Huffman codes made for its symbols.
void WriteBlock(const std::vector<Symbol>& symbols, bool final, BitWriter& bits) {
  std::uint32_t literalFrequency[286] = {}, distanceFrequency[30] = {};
  for (const Symbol& s : symbols) {
    if (s.distance == 0) {
      ++literalFrequency[s.value];
    } else {
      ++literalFrequency[257 + Tables.length[s.value]];
      ++distanceFrequency[Tables.Distance(s.distance)];
    }
  }
  literalFrequency[256] = 1;  // the block's end
  std::uint8_t literalLengths[286], distanceLengths[30];
  MakeLengths(literalFrequency, 286, 15, literalLengths);
  MakeLengths(distanceFrequency, 30, 15, distanceLengths);
  int literals = 286, distances = 30;
  while (literals > 257 && literalLengths[literals - 1] == 0) --literals;
  while (distances > 1 && distanceLengths[distances - 1] == 0) --distances;
  std::uint8_t lengths[286 + 30];
  std::copy_n(literalLengths, literals, lengths);
  std::copy_n(distanceLengths, distances, lengths + literals);
  // The lengths in runs: 16 repeats the last 3-6 times, 17 and 18 are 3-10
  // and 11-138 zeros.
  struct Run {
    std::uint8_t symbol, extra, extraBits;
  };
  std::vector<Run> runs;
  const int total = literals + distances;
  for (int i = 0; i < total;) {
    const std::uint8_t length = lengths[i];
    int n = 1;
    while (i + n < total && lengths[i + n] == length) ++n;
    i += n;
    if (length == 0) {
      for (; n >= 11; n -= std::min(n, 138)) runs.push_back({18, static_cast<std::uint8_t>(std::min(n, 138) - 11), 7});
      if (n >= 3) {
        runs.push_back({17, static_cast<std::uint8_t>(n - 3), 3});
        n = 0;
      }
      for (; n > 0; --n) runs.push_back({0, 0, 0});
    } else {
      runs.push_back({length, 0, 0});
      for (--n; n >= 3; n -= std::min(n, 6)) runs.push_back({16, static_cast<std::uint8_t>(std::min(n, 6) - 3), 2});
      for (; n > 0; --n) runs.push_back({length, 0, 0});
    }
  }
  std::uint32_t runFrequency[19] = {};
  for (const Run& r : runs) ++runFrequency[r.symbol];
  std::uint8_t runLengths[19];
  MakeLengths(runFrequency, 19, 7, runLengths);
  int header = 19;
  while (header > 4 && runLengths[CodeLengthOrder[header - 1]] == 0) --header;

  std::uint16_t literalCodes[286] = {}, distanceCodes[30] = {}, runCodes[19] = {};
  MakeCodes(literalLengths, 286, literalCodes);
  MakeCodes(distanceLengths, 30, distanceCodes);
  MakeCodes(runLengths, 19, runCodes);

  bits.Put(final ? 1 : 0, 1);
  bits.Put(2, 2);  // dynamic Huffman codes
  bits.Put(static_cast<std::uint32_t>(literals - 257), 5);
  bits.Put(static_cast<std::uint32_t>(distances - 1), 5);
  bits.Put(static_cast<std::uint32_t>(header - 4), 4);
  for (int i = 0; i < header; ++i) bits.Put(runLengths[CodeLengthOrder[i]], 3);
  for (const Run& r : runs) {
    bits.Put(runCodes[r.symbol], runLengths[r.symbol]);
    if (r.extraBits > 0) bits.Put(r.extra, r.extraBits);
  }
  for (const Symbol& s : symbols) {
    if (s.distance == 0) {
      bits.Put(literalCodes[s.value], literalLengths[s.value]);
      continue;
    }
    const int lengthCode = Tables.length[s.value];
    bits.Put(literalCodes[257 + lengthCode], literalLengths[257 + lengthCode]);
    if (LengthExtra[lengthCode] > 0) bits.Put(s.value - LengthBase[lengthCode], LengthExtra[lengthCode]);
    const int distanceCode = Tables.Distance(s.distance);
    bits.Put(distanceCodes[distanceCode], distanceLengths[distanceCode]);
    if (DistanceExtra[distanceCode] > 0) bits.Put(s.distance - DistanceBase[distanceCode], DistanceExtra[distanceCode]);
  }
  bits.Put(literalCodes[256], literalLengths[256]);
}

// Finds repeats: the picture's own places first, then a chain of the last
// places the same four bytes stood.
class MatchFinder {
 public:
  // The chain needs no filling: a place is read only after it was written.
  MatchFinder(std::span<const Byte> data, const CellLayout& layout)
      : data_(data), head_(1u << HashBits, -1), chain_(new std::int32_t[Window]) {
    const std::size_t s = layout.stride;
    for (std::size_t d : {layout.cellBytes, s, 2 * s, layout.cellRows * s}) {
      if (d > 0 && d <= Window && std::find(std::begin(places_), std::begin(places_) + placeCount_, d) ==
                                      std::begin(places_) + placeCount_) {
        places_[placeCount_++] = d;
      }
    }
  }

  struct Match {
    std::size_t length = 0, distance = 0;
  };

  // The longest repeat at `pos` that ends by `end`.
  Match Find(std::size_t pos, std::size_t end) const {
    Match best;
    const std::size_t limit = std::min(MaxMatch, end - pos);
    if (limit < MinMatch) return best;
    best.length = MinMatch - 1;
    const auto consider = [&](std::size_t distance) {
      if (best.length >= limit) return;  // nothing can be longer, and here[limit] is past the end
      const Byte* here = data_.data() + pos;
      const Byte* there = here - distance;
      if (there[best.length] != here[best.length] || there[0] != here[0]) return;
      const std::size_t n = Common(there, here, limit);
      if (n > best.length) best = {n, distance};
    };
    for (int i = 0; i < placeCount_; ++i) {
      if (places_[i] <= pos) consider(places_[i]);
      if (best.length >= NiceLength) return best;
    }
    if (pos + 4 <= data_.size()) {
      std::int32_t at = head_[Hash(pos)];
      for (int depth = 0; depth < ChainDepth && at >= 0 && pos - static_cast<std::size_t>(at) <= Window; ++depth) {
        consider(pos - static_cast<std::size_t>(at));
        if (best.length >= NiceLength) break;
        at = chain_[static_cast<std::size_t>(at) & (Window - 1)];
      }
    }
    if (best.length < MinMatch) best = {};
    return best;
  }

  void Insert(std::size_t pos) {
    if (pos + 4 > data_.size()) return;
    const std::uint32_t h = Hash(pos);
    chain_[pos & (Window - 1)] = head_[h];
    head_[h] = static_cast<std::int32_t>(pos);
  }

 private:
  std::uint32_t Hash(std::size_t pos) const {
    std::uint32_t v;
    std::memcpy(&v, data_.data() + pos, 4);
    return (v * 0x9E3779B1u) >> (32 - HashBits);
  }
  static std::size_t Common(const Byte* a, const Byte* b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
      std::uint64_t x, y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) return n + static_cast<std::size_t>(__builtin_ctzll(x ^ y) / 8);
      n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }

  std::span<const Byte> data_;
  std::vector<std::int32_t> head_;
  std::unique_ptr<std::int32_t[]> chain_;
  std::size_t places_[4] = {};
  int placeCount_ = 0;
};

}  // namespace

std::vector<Byte> DeflateBand(std::span<const Byte> raw, const CellLayout& layout, std::size_t begin, std::size_t end,
                              bool final) {
  std::vector<Byte> out;
  out.reserve((end - begin) / 16 + 1024);
  BitWriter bits(out);
  MatchFinder finder(raw, layout);
  for (std::size_t q = begin - std::min(begin, Window); q < begin; ++q) finder.Insert(q);
  std::vector<Symbol> symbols;
  symbols.reserve(BlockSymbols);
  const auto flush = [&](bool last) {
    WriteBlock(symbols, last, bits);
    symbols.clear();
  };
  const auto literal = [&](std::size_t pos) {
    symbols.push_back({raw[pos], 0});
    if (symbols.size() == BlockSymbols) flush(false);
  };
  const auto match = [&](const MatchFinder::Match& m) {
    symbols.push_back({static_cast<std::uint16_t>(m.length), static_cast<std::uint16_t>(m.distance)});
    if (symbols.size() == BlockSymbols) flush(false);
  };
  // Lazy matching: a match is taken unless the next byte begins a longer one.
  std::size_t pos = begin;
  MatchFinder::Match current;
  bool found = false;
  while (pos < end) {
    if (!found) current = finder.Find(pos, end);
    found = false;
    if (current.length == 0) {
      literal(pos);
      finder.Insert(pos++);
      continue;
    }
    finder.Insert(pos);
    if (current.length < NiceLength && pos + 1 < end) {
      const MatchFinder::Match next = finder.Find(pos + 1, end);
      if (next.length > current.length) {
        literal(pos++);
        current = next;
        found = true;
        continue;
      }
    }
    match(current);
    // The places inside a match go into the chains; of a long one (blank
    // space, a run of one cell, a row as the one above) every fourth and its
    // last few, which saves a fifth of the time for 2 % in size.
    const std::size_t stop = pos + current.length;
    const std::size_t step = current.length > LongMatch ? 4 : 1;
    for (std::size_t q = pos + 1; q < stop; q += step) finder.Insert(q);
    for (std::size_t q = std::max(pos + 1, stop - 3); step > 1 && q < stop; ++q) finder.Insert(q);
    pos = stop;
  }
  flush(final);
  if (!final) {
    bits.Put(0, 3);  // a stored block, not the last, of no bytes: the stream on a byte
    bits.Align();
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
  }
  bits.Align();
  return out;
}

std::uint32_t Adler32(std::span<const Byte> bytes) { return libdeflate_adler32(1, bytes.data(), bytes.size()); }

std::uint32_t Adler32Combine(std::uint32_t a, std::uint32_t b, std::size_t bBytes) {
  // The sums of `b` moved on by the bytes of `a` before them, modulo 65521.
  constexpr std::uint64_t Base = 65521;
  const std::uint64_t n = bBytes % Base;
  const std::uint64_t a1 = a & 0xFFFF, a2 = a >> 16, b1 = b & 0xFFFF, b2 = b >> 16;
  const std::uint64_t sum1 = (a1 + b1 + Base - 1) % Base;
  const std::uint64_t sum2 = (n * a1 + a2 + b2 + Base - n) % Base;
  return static_cast<std::uint32_t>(sum1 | (sum2 << 16));
}

void PutAdler32(std::vector<Byte>& out, std::uint32_t adler) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(adler >> shift));
}

std::vector<Byte> DeflateCellRows(std::span<const Byte> raw, const CellLayout& layout, unsigned threads) {
  const std::size_t bands = std::max<std::size_t>(1, (raw.size() + BandBytes - 1) / BandBytes);
  std::vector<std::vector<Byte>> done(bands);
  const auto deflate = [&](std::size_t b) {
    const std::size_t begin = b * BandBytes, end = std::min(raw.size(), begin + BandBytes);
    done[b] = DeflateBand(raw, layout, begin, end, b + 1 == bands);
  };
  if (bands == 1 || threads <= 1) {
    for (std::size_t b = 0; b < bands; ++b) deflate(b);
  } else {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < std::min<std::size_t>(threads, bands); ++t) {
      workers.emplace_back([&] {
        for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < bands;) deflate(b);
      });
    }
  }
  std::vector<Byte> out(std::begin(ZlibHeader), std::end(ZlibHeader));
  std::size_t size = 2 + 4;
  for (const std::vector<Byte>& band : done) size += band.size();
  out.reserve(size);
  for (std::vector<Byte>& band : done) {
    out.insert(out.end(), band.begin(), band.end());
    std::vector<Byte>().swap(band);
  }
  PutAdler32(out, Adler32(raw));
  return out;
}

}  // namespace gyfconv
