#pragma once

#include <cstdint>
#include <ostream>

// Readable hexadecimal view of a byte block for diagnostics: a "Size: N" line,
// then one row per 16 bytes. The full layout adds each row's offset and its
// printable characters; the compact one shows only the bytes. The stream is
// left in decimal with a blank fill, whatever it was set to before.
void hexdump(const void *data, std::uint64_t size, std::ostream &out, bool compact);
void hexdump(const void *data, std::uint64_t size, bool compact);
void hexdump(const void *data, std::uint64_t size, std::ostream &out);
void hexdump(const void *data, std::uint64_t size);
