/*
 * Checks a read-back segment against its written image, length before bytes.
 */
#include "comm/ConfigSegments.h"

namespace ConfigSegments {

bool readBackMatches(const std::string &readData, const std::string &image, bool *checksumDropped)
{
    std::size_t compared = readData.size();
    const bool dropped = readData.size() == image.size() + ChecksumSize;
    // With a 100-byte image, a 104-byte read compares its first 100; the last 4 go unverified.
    if (dropped)
        compared -= ChecksumSize;
    if (checksumDropped)
        *checksumDropped = dropped;
    return compared == image.size() && readData.compare(0, compared, image) == 0;
}

} // namespace ConfigSegments
