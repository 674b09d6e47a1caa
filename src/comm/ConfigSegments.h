#pragma once

#include <string>

// Segments of the GCU's configuration memory that the link names. Segments 3
// and 4 hold the dynamic adaptations; the link only ever erases them and
// writes their numbers where it does so.
constexpr int SEGMENT_USER = 0;        // the user configuration image
constexpr int SEGMENT_TEMPLATE = 6;    // the gearbox generation's template image
constexpr int SEGMENT_CALIBRATION = 7; // calibration data; no request addresses it

namespace ConfigSegments {

// Bytes that the GCU may append to a segment when it is read back.
constexpr std::size_t ChecksumSize = 4;

// Whether the data of a segment read back from the GCU is the image that was
// written. The GCU may return the image followed by its 4-byte checksum,
// which is dropped before comparing; any other length difference is a
// mismatch. `checksumDropped` tells whether the last 4 bytes were ignored.
bool readBackMatches(const std::string &readData, const std::string &image,
                     bool *checksumDropped = nullptr);

} // namespace ConfigSegments
