#pragma once

#include <QByteArray>

class QIODevice;

// Reads up to `limit` bytes in pieces, so memory follows what the file holds:
// QIODevice::read(limit) reserves the whole limit first, megabytes for a
// file of a few hundred bytes.
QByteArray readAtMost(QIODevice &device, qint64 limit);
