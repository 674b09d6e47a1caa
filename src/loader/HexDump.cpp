/*
 * Turns a byte block into rows of text, each built in a local buffer; the shorter overloads only
 * fill in standard output or the full layout and pass on to the first function.
 */
#include "loader/HexDump.h"

#include <iomanip>
#include <iostream>

// `data` must hold `size` readable bytes; with size 0 only the size line is written.
void hexdump(const void *data, std::uint64_t size, std::ostream &out, bool compact)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    static const char digits[] = "0123456789abcdef";
    out << std::dec << std::setfill('0');
    out << "Size: " << size << std::endl;
    // Each line is put together whole and written at once: a firmware packet
    // of megabytes is dumped before it is written to the GCU, and writing it
    // character by character took longer than the write itself.
    char line[128];
    for (std::uint64_t offset = 0; offset < size; offset += 16) {
        // The longest row takes 16 offset digits, 50 characters of bytes, 18 of text and a
        // newline: 85 of the 128.
        char *at = line;
        if (!compact) {
            // Eight digits, more only when the offset needs them: 0x100000000 takes nine.
            int width = 8;
            while (width < 16 && (offset >> (4 * width)) != 0)
                ++width;
            for (int d = width - 1; d >= 0; --d)
                *at++ = digits[(offset >> (4 * d)) & 0x0f];
        }
        // The last row may be short: size 20 at offset 16 leaves 4.
        const std::uint64_t n = size - offset < 16 ? size - offset : 16;
        for (std::uint64_t i = 0; i < 16; ++i) {
            if (i == 0 || i == 8)
                *at++ = ' ';
            *at++ = ' ';
            // Blanks stand in for missing bytes, so the text column stays aligned.
            if (i < n) {
                const unsigned char b = bytes[offset + i];
                *at++ = digits[b >> 4];
                *at++ = digits[b & 0x0f];
            } else {
                *at++ = ' ';
                *at++ = ' ';
            }
        }
        if (!compact) {
            *at++ = ' ';
            *at++ = ' ';
            for (std::uint64_t i = 0; i < n; ++i) {
                const unsigned char b = bytes[offset + i];
                *at++ = char(b >= 0x20 && b <= 0x7f ? b : '.');
            }
        }
        *at++ = '\n';
        out.write(line, at - line);
    }
    out << std::dec << std::setfill(' ') << std::flush;
}

void hexdump(const void *data, std::uint64_t size, bool compact)
{
    hexdump(data, size, std::cout, compact);
}

void hexdump(const void *data, std::uint64_t size, std::ostream &out)
{
    hexdump(data, size, out, false);
}

void hexdump(const void *data, std::uint64_t size)
{
    hexdump(data, size, std::cout, false);
}
