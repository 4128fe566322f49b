// The heap: a DOS-sized address range managed like the original runtime's
// heap (blocks rounded up to 8 bytes, a free list searched first-fit and
// merged on free), with every block backed by its own host memory. So MemAvail
// and MaxAvail, fragmentation included, behave as on DOS, while the host's
// tools still see each block as a separate allocation.
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/runtime.h"
#include "platform/runtime_parts.h"

namespace pc::runtime {
namespace {

constexpr LongInt Granule = 8;

struct Block {
  LongInt offset = 0;   // within the heap's range
  LongInt charged = 0;  // bytes of the range it takes
  Word size = 0;        // as asked
  std::unique_ptr<Byte[]> memory;
};

struct Heap {
  std::map<LongInt, LongInt> free;  // offset -> length, no two adjacent
  std::unordered_map<const void*, Block> blocks;
};

Heap& TheHeap() {
  static Heap heap;
  return heap;
}

LongInt Charged(Word size) {
  LongInt rounded = (static_cast<LongInt>(size) + Granule - 1) / Granule * Granule;
  return std::max(rounded, Granule);
}

}  // namespace

void ResetHeap(LongInt heapBytes) {
  Heap& heap = TheHeap();
  heap.blocks.clear();
  heap.free.clear();
  LongInt usable = std::max<LongInt>(heapBytes, 0) / Granule * Granule;
  if (usable > 0) heap.free[0] = usable;
}

void ReleaseHeap() {
  Heap& heap = TheHeap();
  heap.blocks.clear();
  heap.free.clear();
}

}  // namespace pc::runtime

using pc::runtime::TheHeap;

void* GetMem(Word size, pc::CallSite where) {
  auto& heap = TheHeap();
  LongInt need = pc::runtime::Charged(size);
  auto range = std::find_if(heap.free.begin(), heap.free.end(), [&](const auto& r) { return r.second >= need; });
  if (range == heap.free.end()) RunError(203, where);
  LongInt offset = range->first;
  LongInt left = range->second - need;
  heap.free.erase(range);
  if (left > 0) heap.free[offset + need] = left;

  pc::runtime::Block block;
  block.offset = offset;
  block.charged = need;
  block.size = size;
  block.memory = std::make_unique<Byte[]>(std::max<std::size_t>(size, 1));
  void* p = block.memory.get();
  heap.blocks.emplace(p, std::move(block));
  return p;
}

void FreeMem(void* p, Word size, pc::CallSite where) {
  auto& heap = TheHeap();
  auto found = heap.blocks.find(p);
  if (found == heap.blocks.end() || found->second.size != size) RunError(204, where);
  LongInt offset = found->second.offset;
  LongInt length = found->second.charged;
  heap.blocks.erase(found);

  auto next = heap.free.lower_bound(offset);
  if (next != heap.free.end() && next->first == offset + length) {
    length += next->second;
    next = heap.free.erase(next);
  }
  if (next != heap.free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      prev->second += length;
      return;
    }
  }
  heap.free[offset] = length;
}

LongInt MemAvail() {
  LongInt total = 0;
  for (const auto& [offset, length] : TheHeap().free) total += length;
  return total;
}

LongInt MaxAvail() {
  LongInt best = 0;
  for (const auto& [offset, length] : TheHeap().free) best = std::max(best, length);
  return best;
}
