/*
 * Gathers a device's bytes until the limit is reached or a read yields nothing.
 */
#include "base/BoundedRead.h"

#include <QIODevice>

QByteArray readAtMost(QIODevice &device, qint64 limit)
{
    constexpr qint64 Piece = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray piece = device.read(qMin(Piece, limit - bytes.size()));
        // End of data and a read error look alike here.
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    return bytes;
}
