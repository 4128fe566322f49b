// What gyfconv reads Debian's console fonts with (zlib's gzip reading), in
// the page: the browser's file system holds no console fonts, so none opens,
// and gyfconv says that the font a record names is not at hand, as it does
// on a machine without console-data.
#include <zlib.h>

extern "C" {

gzFile gzopen(const char*, const char*) { return nullptr; }
int gzread(gzFile, voidp, unsigned) { return -1; }
int gzclose(gzFile) { return Z_STREAM_ERROR; }

}  // extern "C"
