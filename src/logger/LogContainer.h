#pragma once

#include "dictionaries/IoUnitDictionary.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The content of one ".log" file, read back for the offline log viewer. No
// widgets: the viewer (or anything else) hands it a path.
//
// Columns are kept by position: the n-th name of the names line owns the n-th
// value of a data line. A line may carry fewer values than there are names
// (the GCU answered with fewer, or an alias held a ';' in an old file): the
// channels past its end get no sample at that time, so the n-th value of a
// channel belongs to the n-th line that carried a field for it. Two columns
// with one alias get distinct names, so their values never mix. A damaged
// line (a field that is not a number) is skipped whole; the first such line
// and the count are kept for one report.
class LogContainer : public QObject
{
public:
    explicit LogContainer(QObject *parent = nullptr);

    // Reads the file into the members; false when it cannot be opened (the
    // members are then empty and `problemText()` says why).
    bool readFile(const QString &path);
    void cleanAllData();

    // The alias the file gave a channel name (duplicates are renamed here).
    QString aliasOf(const QString &name) const { return aliasByName.value(name, name); }
    IoUnit_e unitOf(const QString &name) const { return unitsByName.value(name, IO_UNIT_RAW); }
    // The value the live logger shows for a raw value of this channel.
    double displayValue(const QString &name, qint32 raw) const;
    static double displayValue(const QString &alias, IoUnit_e unit, qint32 raw);

    // The scaling of one channel, looked up once for all its values.
    struct Scale {
        double divider = 1;
        double factor = 1;
        bool systemVoltage = false;
        double operator()(qint32 raw) const
        {
            return systemVoltage ? raw * 0.0009765625 : double(raw) / divider * factor;
        }
    };
    static Scale scaleOf(const QString &alias, IoUnit_e unit);
    Scale scaleOf(const QString &name) const { return scaleOf(aliasOf(name), unitOf(name)); }

    // A text for the user naming the file and the first damaged line, or
    // empty when the file was read without trouble.
    QString problemText() const;
    bool hasData() const { return !channelNames.isEmpty() || !times.isEmpty(); }

    // Longest line read; anything longer is damaged (a binary file has no
    // line breaks to stop at).
    static constexpr int MaxLineLength = 1 << 20;
    // Largest file read: several hours of a hundred channels, about as many
    // samples as the viewer can hold and draw. A larger file, or a device that
    // never ends, is refused.
    static constexpr qint64 MaxFileSize = qint64(256) << 20;

    // The time of each value of the channel at this position of
    // `channelNames`: `times` itself unless some line was short.
    QVector<qint32> timesOf(int column) const;

    QStringList channelNames;
    QMap<QString, QVector<qint32>> valuesByName;
    QMap<QString, IoUnit_e> unitsByName;
    // Milliseconds since the time origin; GCU time is unsigned and wraps, so
    // the difference is taken modulo 2^32 and read as signed: a time just
    // below the origin is a little negative, not 49 days later.
    QVector<qint32> times;
    // How many channel values each data line carried (at most the channel
    // count), kept only once a line was short.
    QVector<int> valueCounts;
    quint32 timeOrigin = 0;
    bool hasTimeOrigin = false;

    QString fileName;
    QString openError;
    int damagedLines = 0;
    int firstDamagedLine = 0; // 1-based, 0 for none
    QString firstDamage;
    // Reads the last file took (for tests of the read cost).
    int fileReads = 0;

private:
    void damaged(int lineNumber, const QString &why);

    QMap<QString, QString> aliasByName;
};
