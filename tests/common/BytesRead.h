#pragma once

// What this process has read through the system so far, in bytes (the
// system's own count, /proc/self/io): tells how much of a file a program
// read, whatever library read it for it. -1 where the system keeps no count.

#include <QByteArray>
#include <QFile>
#include <QList>

inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}
