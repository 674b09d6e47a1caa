/*
 * Settles whose record lies under the shared plain name: ofAnotherGcu compares serial numbers,
 * readUnderPlainName accepts a record only if it names the wanted GCU, and moveToOwnName renames
 * one without replacing a file.
 */
#include "app/LiveEditEarlierNames.h"
#include "app/DataFolder.h"
#include "app/LiveEditFileName.h"
#include "app/LiveEditRawRead.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>

namespace LiveEditEarlierNames {

bool ofAnotherGcu(const QString &gcu, const QString &serial)
{
    // A plain serial number is left out, because the plain name is then that GCU's own.
    return gcu != serial && !gcu.isEmpty() && !LiveEditFileName::plainSerial(gcu)
           && DataFolder::recordsFolderName(gcu) == DataFolder::recordsFolderName(serial);
}

bool readUnderPlainName(const QString &dir, const QString &serial, LiveEditRecord::Inputs *inputs)
{
    inputs->clear();
    QByteArray bytes;
    QString why;
    QString gcu;
    if (LiveEditRawRead::read(dir + QLatin1Char('/') + LiveEditFileName::plain(), &bytes, &why)
            != LiveEditRawRead::Raw::Bytes
        || !LiveEditRecord::parse(bytes, &gcu, inputs, &why) || gcu != serial) {
        // parse may have filled the inputs before the serial numbers turned out to differ.
        inputs->clear();
        return false;
    }
    return true;
}

bool moveToOwnName(const QString &dir, const QString &plainFile, const QString &gcu)
{
    const QString own = dir + QLatin1Char('/') + LiveEditFileName::of(gcu);
    QByteArray ignored;
    QString ignoredWhy;
    // Only a missing file lets the move go on; RENAME_NOREPLACE covers one that appears after this
    // check.
    return LiveEditRawRead::read(own, &ignored, &ignoredWhy) == LiveEditRawRead::Raw::Missing
           // Renamed, never copied (a link at either name is not followed), and never over a file.
           && ::renameat2(AT_FDCWD, QFile::encodeName(plainFile).constData(), AT_FDCWD,
                          QFile::encodeName(own).constData(), RENAME_NOREPLACE)
                  == 0;
}

} // namespace LiveEditEarlierNames
