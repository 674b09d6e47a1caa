#include "loader/HexDump.h"

#include <iomanip>
#include <iostream>

void hexdump(const void *data, std::uint64_t size, std::ostream &out, bool compact)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    static const char digits[] = "0123456789abcdef";
    out << std::dec << std::setfill('0');
    out << "Size: " << size << std::endl;
    out << std::hex << std::setfill('0');
    for (std::uint64_t offset = 0; offset < size; offset += 16) {
        if (!compact)
            out << std::setw(8) << offset;
        const std::uint64_t n = size - offset < 16 ? size - offset : 16;
        for (std::uint64_t i = 0; i < 16; ++i) {
            if (i == 0 || i == 8)
                out << ' ';
            if (i < n) {
                const unsigned char b = bytes[offset + i];
                out << ' ' << digits[b >> 4] << digits[b & 0x0f];
            } else {
                out << "   ";
            }
        }
        if (!compact) {
            out << "  ";
            for (std::uint64_t i = 0; i < n; ++i) {
                const unsigned char b = bytes[offset + i];
                out << char(b >= 0x20 && b <= 0x7f ? b : '.');
            }
        }
        out << std::endl;
    }
    out << std::dec << std::setfill(' ');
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
