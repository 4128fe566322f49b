// What gyfconv unpacks Debian's console fonts with (libdeflate's gzip
// reading), in the page: the browser's file system holds no console fonts,
// so none is ever read and none unpacked, and gyfconv says that the font a
// record names is not at hand, as it does on a machine without console-data.
#include <libdeflate.h>

extern "C" {

libdeflate_decompressor* libdeflate_alloc_decompressor() { return nullptr; }
void libdeflate_free_decompressor(libdeflate_decompressor*) {}
libdeflate_result libdeflate_gzip_decompress(libdeflate_decompressor*, const void*, size_t, void*, size_t, size_t*) {
  return LIBDEFLATE_BAD_DATA;
}

}  // extern "C"
