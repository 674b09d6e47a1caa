// A ".log" file opened in the offline log viewer: read back, then every
// value scaled the way the viewer plots it.
//
// Input: the file's bytes; or, when the first byte is 0xff, a file the
// harness writes itself from the rest (see writeLog()): channels with the
// aliases and units it chooses (the same alias more than once, and the
// supply inputs the viewer plots in volts), data lines of values it
// chooses (now and then one of a million or more in the exponent form
// older loggers wrote, or one with decimals: see decimalForm()), some short, some longer than the names line, some damaged, now
// and then one longer than any log line, or one padded to the longest line,
// a byte under or a byte over it; units, sequence numbers, times and their
// steps over their whole 32 bits. Every value must read back at its
// channel, in its line's order, with its line's time, and plot at the value
// its unit gives it by the units' table stated here (not the dictionary
// the reader uses); the damaged and too long lines are skipped and counted,
// and nothing else is. Any other bytes are read a second time by a reader
// of the format written here (see readSecond()), and the program must read
// them as it does: the same channels, aliases, units, values and times,
// the same damaged lines; where the format leaves a line open, the same up
// to that line. Whatever the bytes, no more lines are read than the file
// has, each value with the time of a line read.
//
// The sizes the input chooses stay small (tens of channels and lines), so
// that the fuzzer tries hundreds of inputs a second. The large files
// (thousands of channels, lines that cross the reader's pieces, a line so
// long the reader drops its start, sixteen thousand lines) are a fixed few:
// the input 0xfe and one byte naming one (see largeFiles), among the seeds
// and so replayed on every test run.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "logger/LogContainer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The units as the viewer is to scale them, stated here apart from the
// unit dictionary the reader uses: divider and factor of each, and whether
// it has a text (a supply input of a unit without text plots in volts).
struct UnitScale {
    double divider;
    double factor;
    bool hasText;
};
const UnitScale unitScales[] = {
    {1, 1, false},    {1024, 1, true},  {1, 1, true},     {1, 1, true},    {1, 1, true},
    {1024, 100, true}, {1, 1, true},    {1, 1, true},     {10, 1, true},   {1, 1, true},
    {1, 1, true},     {1024, 0.0009765625, true}, {1, 1, false}, {1, 1, false}, {1024, 1, false},
    {1, 1, false},    {1024, 100, false}, {1, 1, true},   {1, 1, true},    {1, 1, true},
    {1, 1, true},     {1024, 5, true},
};
constexpr int UnitCount = int(sizeof(unitScales) / sizeof(unitScales[0]));
// The supply inputs, plotted in volts from 1/1024 V.
bool isSupply(const QString &alias)
{
    return alias == QLatin1String("Battery V") || alias == QLatin1String("GCU 5V Out")
           || alias == QLatin1String("IGN status");
}
// The longest line a log file may hold, its line feed included.
constexpr int LongestLine = 1024 * 1024;

struct Expected {
    QStringList aliases;
    std::vector<IoUnit_e> units;
    std::vector<QVector<qint32>> values; // by column
    std::vector<QVector<qint32>> timesOf; // by column
    QVector<qint32> times;
    int damaged = 0;
    int firstDamaged = 0;
    // Why the first damaged line cannot be read, as the user is told; empty
    // where the reading leaves it open.
    QString firstReason;
};

// The names the viewer shows the channels by, from their aliases in order:
// an alias as it is, unless an earlier channel's name is that text; then the
// alias and " (2)", or the first of " (3)", " (4)", ... no earlier name is.
QStringList shownNames(const QStringList &aliases)
{
    QSet<QString> taken;
    // Per alias, the number its last repeat took: every one before it is
    // taken, and names once taken stay so.
    QHash<QString, int> lastNumber;
    QStringList names;
    for (const QString &alias : aliases) {
        QString name = alias;
        if (taken.contains(name)) {
            int n = qMax(2, lastNumber.value(alias));
            while (taken.contains(alias + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')')))
                ++n;
            lastNumber[alias] = n;
            name = alias + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        }
        taken.insert(name);
        names << name;
    }
    return names;
}

// The report the viewer shows of a file it read: none without damaged
// lines; else the first damaged line, its file's name and why, and how many
// more were skipped.
QString reportOf(int damaged, int first, const QString &reason)
{
    if (damaged == 0)
        return QString();
    QString text = QStringLiteral("Line ") + QString::number(first)
                   + QStringLiteral(" of the log file \"input.log\" cannot be read (") + reason
                   + QStringLiteral(") and was skipped.");
    if (damaged > 1)
        text += QLatin1Char(' ') + QString::number(damaged - 1) + QStringLiteral(" more damaged lines were skipped.");
    return text + QStringLiteral(" The rest of the file is shown.");
}

// The names, and the report, against those the viewer shows.
void judgeShown(const QStringList &expectedNames, const QStringList &shown, const char *fault)
{
    for (int c = 0; c < expectedNames.size(); ++c)
        if (c >= shown.size() || shown.at(c) != expectedNames.at(c)) {
            std::fprintf(stderr, "channel %d of %d: expected \"%s\", shown \"%s\"\n", c, int(expectedNames.size()),
                         qPrintable(expectedNames.at(c)), qPrintable(shown.value(c)));
            FuzzSupport::fault(fault);
        }
}

void judgeReport(const QString &expected, const QString &shown, bool whole)
{
    // Left open past a line: its first sentence, the count may go on.
    const QString judged = whole ? expected : expected.left(expected.indexOf(QStringLiteral(" skipped.")) + 9);
    if (whole ? shown == expected : shown.startsWith(judged))
        return;
    std::fprintf(stderr, "expected: %s\nshown:    %s\n", qPrintable(judged), qPrintable(shown));
    FuzzSupport::fault("a log file's damaged lines are reported to the user other than they are");
}

// The harness's own numbers: what the input gives, then a generator seeded
// by it, so that a few bytes describe a large file.
struct Source {
    const QByteArray &bytes;
    int at;
    quint64 state;
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : quint8(next() >> 24); }
    quint32 next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return quint32(state >> 33);
    }
    // A value of the whole range, now and then small.
    qint32 value()
    {
        if (at + 4 <= bytes.size()) {
            quint32 v = 0;
            for (int i = 0; i < 4; ++i)
                v = v << 8 | quint8(bytes.at(at++));
            return qint32(v);
        }
        const quint32 r = next();
        return (r & 3) == 0 ? qint32(r) : qint32(r % 20001) - 10000;
    }
};

// The large files: channels, lines, flags and generator seed of each, as
// writeLog() reads them.
const QList<QByteArray> &largeFiles()
{
    static const QList<QByteArray> files{
        QByteArray::fromHex("28780307 09"), // a megabyte of lines, an origin line
        QByteArray::fromHex("05e61503 04"), // thousands of lines of six channels, short ones among them
        QByteArray::fromHex("fb060b05 06"), // lines of thousands of channels, one just longer than any
        QByteArray::fromHex("1e284801 01"), // a line so long that the reader drops its start
        QByteArray::fromHex("14e68102 03"), // lines longer than the names line among thousands
    };
    return files;
}

// A value written with decimals, as another program may have written it,
// that stands for `v` read to the nearest whole number, halves away from
// zero: its whole part and a fraction under a half, or the whole part a
// step nearer zero and a half or more (a half itself, the step either side
// of it, "0.5" written at length); `how` chooses which.
QByteArray decimalForm(qint32 v, quint32 how)
{
    static const char *const under[] = {"0", "1", "4", "49", "4999", "00001"};
    static const char *const over[] = {"5", "50", "500000", "5000001", "51", "9", "99999999"};
    const qint64 magnitude = qAbs(qint64(v));
    const bool up = how & 1 && magnitude > 0;
    const char *fraction = up ? over[(how >> 1) % 7] : under[(how >> 1) % 6];
    QByteArray text = QByteArray::number(up ? magnitude - 1 : magnitude) + '.' + fraction;
    return v < 0 || (v == 0 && how & 0x40) ? '-' + text : text;
}

// A value of a million or more as older loggers wrote it, in general
// notation of six significant digits ("1.23457e+06"): the value that form
// stands for, by decimal rounding here. False where the rounding is a tie
// (left to the formatter) or the value is under a million.
bool olderForm(qint32 v, qint32 *rounded)
{
    const qint64 magnitude = qAbs(qint64(v));
    if (magnitude < 1000000)
        return false;
    qint64 scale = 1;
    while (magnitude / scale >= 1000000)
        scale *= 10;
    const qint64 rest = magnitude % scale;
    if (rest * 2 == scale)
        return false;
    const qint64 r = (magnitude / scale + (rest * 2 > scale ? 1 : 0)) * scale;
    *rounded = qint32(v < 0 ? -r : r);
    return true;
}

QByteArray writeLog(const QByteArray &bytes, Expected *x)
{
    const bool large = bytes.size() == 2 && uchar(bytes.at(0)) == 0xfe;
    const QByteArray input =
        large ? QByteArray(1, char(0xfe)) + largeFiles().at(uchar(bytes.at(1)) % largeFiles().size()) : bytes;
    Source in{input, 1, 0};
    const quint8 channelByte = in.byte();
    const quint8 lineByte = in.byte();
    const quint8 flags = in.byte();
    in.state = quint64(in.byte()) << 8 | in.byte();
    int channels = 0;
    int lines = 0;
    if (large) {
        // 1 to 250 channels, or thousands: lines of tens of kilobytes; up
        // to about sixteen thousand lines of a few channels, or a few of
        // thousands: files of up to several megabytes.
        channels = channelByte < 250 ? 1 + channelByte : (channelByte - 249) * 600;
        lines = channels >= 600 ? lineByte % 16 : lineByte < 200 ? lineByte : (lineByte - 199) * 300;
    } else {
        channels = 1 + channelByte % 24;
        lines = lineByte % 40;
    }
    const bool shortLines = flags & 1;
    const bool damagedLines = flags & 2;
    const bool originLine = flags & 4;
    // A line longer than any log line is megabytes to write and read: in a
    // small file only now and then, so that most inputs stay fast.
    const bool tooLong = (flags & 8) && (large || in.next() % 8 == 0);
    const int tooLongAt = tooLong ? int(in.next() % quint32(lines + 1)) : -1;
    const bool veryLong = large && (flags & 0x40);
    const bool longerLines = flags & 0x80;
    const int aliasSpread = 1 + ((flags >> 4) & 3) * 4; // small: many equal aliases

    QByteArray file;
    int lineNumber = 0;
    auto damagedHere = [x, &lineNumber](const QString &why) {
        if (x->damaged++ == 0) {
            x->firstDamaged = lineNumber;
            x->firstReason = why;
        }
    };
    file += "#;timestamp;";
    for (int c = 0; c < channels; ++c) {
        // Now and then one of the supply inputs, plotted in volts whatever
        // their unit's divider says when their unit has no text.
        static const char *const supplies[] = {"Battery V", "GCU 5V Out", "IGN status"};
        const quint32 pick = in.next();
        QString alias = pick % 7 == 0 ? QLatin1String(supplies[(pick >> 8) % 3])
                        : (c % 3 == 2 ? QStringLiteral("Oil Temp %1") : QStringLiteral("ch%1"))
                              .arg(in.next() % quint32(aliasSpread));
        // Now and then an alias that is the name the reader gives a
        // repeated alias ("ch1 (2)" for the second "ch1"): both must stay
        // channels of their own.
        if ((pick >> 11) % 5 == 0)
            alias += QStringLiteral(" (%1)").arg(2 + (pick >> 14) % 3);
        x->aliases << alias;
        file += alias.toUtf8() + ';';
    }
    file += '\n';
    ++lineNumber;
    file += "^;";
    for (int c = 0; c < channels; ++c) {
        // Mostly a unit near those known, now and then any 32-bit number.
        const quint32 pick = in.next();
        const qint32 unit = pick % 8 == 0 ? qint32(in.next()) : qint32(pick >> 3) % (UnitCount + 3);
        x->units.push_back(unit >= 0 && unit < UnitCount ? IoUnit_e(unit) : IoUnit_e(0));
        file += QByteArray::number(unit) + ';';
    }
    file += '\n';
    ++lineNumber;
    x->values.resize(size_t(channels));
    x->timesOf.resize(size_t(channels));
    quint32 origin = 0;
    bool hasOrigin = false;
    if (originLine) {
        origin = in.next();
        hasOrigin = true;
        file += "$;" + QByteArray::number(origin) + ";\n";
        ++lineNumber;
    }
    // The GCU's clock over its whole range, wrapping; steps of any size.
    quint32 time = in.next();
    const quint32 stepPick = in.next();
    const quint32 step = stepPick % 4 == 0 ? in.next() : 1 + (stepPick >> 2) % 256;
    // A data line padded with spaces to the longest line, a byte under or a
    // byte over it (read, read, and damaged): as rare as the long lines.
    const int edgeAt = tooLong && in.next() % 2 == 0 ? int(in.next() % quint32(lines + 1)) : -1;
    const int edge = int(in.next() % 3) - 1;
    for (int l = 0; l < lines; ++l) {
        if (l == tooLongAt) {
            // Just past the limit, or so far past it that the reader drops
            // its start before the line ends.
            const int length = LongestLine + 1
                               + int(in.next() % 1000) + (veryLong ? 2 * LongestLine : 0);
            const int from = file.size();
            file.resize(from + length);
            char *line = file.data() + from;
            std::memset(line, '1', size_t(length));
            for (int at = 1; at < length - 1; at += 6)
                line[at] = ';';
            line[length - 1] = '\n';
            ++lineNumber;
            damagedHere(QStringLiteral("the line is too long"));
        }
        const int count = shortLines && in.next() % 4 == 0 ? int(in.next() % quint32(channels + 1))
                          : longerLines && in.next() % 3 == 0 ? channels + 1 + int(in.next() % 4)
                                                              : channels;
        const int broken = damagedLines && in.next() % 16 == 0 ? int(in.next() % quint32(count + 1)) : -1;
        // The sequence number over its whole unsigned range.
        const quint32 seq = in.next() % 4 == 0 ? in.next() : quint32(l);
        QByteArray line = QByteArray::number(seq) + ';' + QByteArray::number(time) + ';';
        std::vector<qint32> row;
        for (int c = 0; c < count; ++c) {
            qint32 v = in.value();
            QByteArray text = QByteArray::number(v);
            qint32 exponent = 0;
            if (((quint32(v) >> 3) & 7) == 5 && olderForm(v, &exponent)) {
                text = QByteArray::number(double(v), 'g', 6);
                v = exponent;
            } else if (((quint32(v) >> 3) & 7) == 6) {
                text = decimalForm(v, quint32(v) >> 6);
            }
            row.push_back(v);
            line += (c == broken ? QByteArray("v") : QByteArray()) + text + ';';
        }
        bool overLong = false;
        if (l == edgeAt && line.size() + 1 < LongestLine) {
            line += QByteArray(LongestLine + edge - line.size() - 1, ' ');
            overLong = edge > 0;
        }
        file += line + '\n';
        ++lineNumber;
        // A value past the names line's end belongs to no channel: not
        // read, so not damaged either.
        if (overLong) {
            damagedHere(QStringLiteral("the line is too long"));
        } else if (broken >= 0 && broken < qMin(count, channels)) {
            // Values are counted from 1, after the sequence number and time.
            damagedHere(QStringLiteral("value ") + QString::number(broken + 1) + QStringLiteral(" is not a number"));
        } else {
            if (!hasOrigin) {
                origin = time;
                hasOrigin = true;
            }
            x->times << qint32(time - origin);
            for (int c = 0; c < qMin(count, channels); ++c) {
                x->values[size_t(c)] << row[size_t(c)];
                x->timesOf[size_t(c)] << qint32(time - origin);
            }
        }
        time += step;
    }
    return file;
}

template <typename T>
void expectSame(const T &expected, const T &read, const QString &where)
{
    if (expected == read)
        return;
    std::fprintf(stderr, "%s: written %d values, read %d\n", qPrintable(where), int(expected.size()), int(read.size()));
    for (int i = 0; i < qMin(int(expected.size()), int(read.size())); ++i)
        if (expected[i] != read[i]) {
            std::fprintf(stderr, "first difference at %d: written %lld, read %lld\n", i, qint64(expected[i]),
                         qint64(read[i]));
            break;
        }
    FuzzSupport::fault("a log file reads back other than it was written");
}

void check(const Expected &x, const LogContainer &log)
{
    if (log.channelNames.size() != x.aliases.size())
        FuzzSupport::fault("a log file reads back with another number of channels");
    if (QSet<QString>(log.channelNames.cbegin(), log.channelNames.cend()).size() != log.channelNames.size())
        FuzzSupport::fault("two channels of a log file read back under one name");
    judgeShown(shownNames(x.aliases), log.channelNames, "a log file's channel is shown under another name");
    for (int c = 0; c < x.aliases.size(); ++c) {
        const QString name = log.channelNames.at(c);
        const QString where = QStringLiteral("channel %1 (%2)").arg(c).arg(name);
        if (log.aliasOf(name) != x.aliases.at(c))
            FuzzSupport::fault("a channel reads back under another alias");
        if (log.unitOf(name) != x.units[size_t(c)])
            FuzzSupport::fault("a channel reads back with another unit");
        const QVector<qint32> values = log.valuesByName.value(name);
        expectSame(x.values[size_t(c)], values, where);
        // Plotted as its unit says: the raw value over the unit's divider
        // times its factor; a supply input whose unit has no text in volts,
        // from 1/1024 V.
        const UnitScale &unit = unitScales[int(x.units[size_t(c)])];
        const bool volts = !unit.hasText && isSupply(x.aliases.at(c));
        const LogContainer::Scale scale = log.scaleOf(name);
        for (qint32 raw : values) {
            const double expected = volts ? raw / 1024.0 : double(raw) / unit.divider * unit.factor;
            if (scale(raw) != expected) {
                std::fprintf(stderr, "%s unit %d: raw %d plots at %.17g, its unit gives %.17g\n", qPrintable(where),
                             int(x.units[size_t(c)]), raw, scale(raw), expected);
                FuzzSupport::fault("a log value plots at another value than its unit gives");
            }
        }
        expectSame(x.timesOf[size_t(c)], log.timesOf(c), where + QStringLiteral(" times"));
    }
    expectSame(x.times, log.times, QStringLiteral("times"));
    if (log.damagedLines != x.damaged || log.firstDamagedLine != x.firstDamaged) {
        std::fprintf(stderr, "damaged lines: written %d (first %d), read %d (first %d)\n", x.damaged, x.firstDamaged,
                     log.damagedLines, log.firstDamagedLine);
        FuzzSupport::fault("a log file's damaged lines are counted other than written");
    }
    judgeReport(reportOf(x.damaged, x.firstDamaged, x.firstReason), log.problemText(), true);
}

// A second reader of the format, written from the format as the logger
// writes it and not from the program's reader: one line per line feed (a
// last line without one is a line too), up to its first NUL byte, without
// white space at its ends; split at every ';', the part after the last ';'
// dropped. An empty line is skipped. Damaged, skipped whole and counted: a
// line longer than the longest log line; text without a ';'; a data line of
// one field; a field that is no number where a number belongs (sequence
// number, time, a value of a named channel, the "$" line's origin); names
// after data read. "#": the aliases from the third field on (a second names
// line before any data adds to them); "^": the unit of each channel named
// so far by its position, a plain number where the field is no number or
// no unit of the table; "$": the time origin, when none was taken yet;
// anything else: a data line of the sequence number, the time, and the
// values of the named channels by position (values past the names belong
// to no channel and are not read), a value of a million or more also in the
// exponent form older loggers wrote. Times count from the origin (the "$"
// line's, or else the first data line's) modulo 2^32, read as signed.
//
// Where the format leaves the reading open (number forms the writer never
// writes: a '+', leading zeros, "-0", a point or an exponent elsewhere,
// white space in a field, a negative time or one out of range; a byte order mark; a line that ends in a byte that is white space
// in Latin-1 only), this reader stops at that line. What it read before
// must then be the program's reading of those lines: the start of each
// list, the damaged lines counted so far.
struct SecondReading : Expected {
    int openAt = 0; // the line where the reading was left open, 1-based; 0: none
};

enum class Field { Number, NotNumber, Open };

// A value as older loggers wrote one of a million or more: general notation
// of six significant digits, "1e+06", "-1.23457e+06" (a digit, up to five
// decimals without trailing zeros, an exponent of a sign and two digits or
// more); false for any other form.
bool exponentForm(const QByteArray &field, qint64 *value)
{
    int at = field.startsWith('-') ? 1 : 0;
    const bool minus = at == 1;
    if (at >= field.size() || field.at(at) < '1' || field.at(at) > '9')
        return false;
    qint64 mantissa = field.at(at++) - '0';
    int decimals = 0;
    if (at < field.size() && field.at(at) == '.') {
        ++at;
        while (at < field.size() && field.at(at) >= '0' && field.at(at) <= '9' && decimals < 6) {
            mantissa = mantissa * 10 + (field.at(at++) - '0');
            ++decimals;
        }
        if (decimals == 0 || decimals > 5 || field.at(at - 1) == '0')
            return false;
    }
    if (at + 4 > field.size() || field.at(at) != 'e' || field.at(at + 1) != '+')
        return false;
    at += 2;
    const QByteArray exponentDigits = field.mid(at);
    if (exponentDigits.size() != 2 || exponentDigits.at(0) != '0' || exponentDigits.at(1) < '6'
        || exponentDigits.at(1) > '9')
        return false; // a million up to the largest value of 32 bits
    qint64 v = mantissa;
    for (int e = exponentDigits.at(1) - '0' - decimals; e > 0; --e)
        v *= 10;
    *value = minus ? -v : v;
    return true;
}

// A decimal number as the logger writes one: "0", or a digit other than 0
// and more digits, with a '-' before it where `least` allows; within
// [least, most]. A field of a character no number has (not a digit, sign,
// point, exponent or white space), or without a digit, is no number in any
// reading; other forms are left open.
Field numberField(const QByteArray &field, qint64 least, qint64 most, qint64 *value, bool exponents = false)
{
    bool onlyNumberCharacters = true;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || c == ' '
              || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'))
            onlyNumberCharacters = false;
    // Empty, or no digit at all ("-", "+", "."): no number in any reading.
    if (!onlyNumberCharacters || !std::any_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Field::NotNumber;
    if (exponents && exponentForm(field, value))
        return *value >= least && *value <= most ? Field::Number : Field::Open;
    int at = 0;
    const bool minus = !field.isEmpty() && field.at(0) == '-';
    if (minus)
        at = 1;
    const int digits = field.size() - at;
    if (digits < 1 || digits > 10)
        return Field::Open;
    for (int i = at; i < field.size(); ++i)
        if (field.at(i) < '0' || field.at(i) > '9')
            return Field::Open;
    if (field.at(at) == '0' && (digits > 1 || minus))
        return Field::Open;
    qint64 v = 0;
    for (int i = at; i < field.size(); ++i)
        v = v * 10 + (field.at(i) - '0');
    if (minus)
        v = -v;
    if (v < least || v > most)
        return Field::Open;
    *value = v;
    return Field::Number;
}

SecondReading readSecond(const QByteArray &file)
{
    SecondReading r;
    bool dataRead = false;
    bool hasOrigin = false;
    quint32 origin = 0;
    int lineNumber = 0;
    int from = 0;
    // `why` empty: the reading leaves open why it is damaged.
    auto damagedHere = [&r, &lineNumber](const QString &why) {
        if (r.damaged++ == 0) {
            r.firstDamaged = lineNumber;
            r.firstReason = why;
        }
    };
    auto openHere = [&r, &lineNumber] { r.openAt = lineNumber; };
    while (from < file.size()) {
        int end = file.indexOf('\n', from);
        const bool feed = end >= 0;
        if (!feed)
            end = file.size();
        QByteArray raw = file.mid(from, end - from);
        from = end + 1;
        ++lineNumber;
        if (raw.size() + 1 > LongestLine) {
            if (!feed && raw.size() == LongestLine) {
                openHere(); // the longest line, but for its line feed
                return r;
            }
            damagedHere(QStringLiteral("the line is too long"));
            continue;
        }
        // Text up to its first NUL byte.
        if (raw.contains('\0'))
            raw.truncate(raw.indexOf('\0'));
        const QByteArray line = raw.trimmed();
        if ((lineNumber == 1 && line.startsWith("\xef\xbb\xbf")) || line.startsWith('\x85')
            || line.startsWith('\xa0') || line.endsWith('\x85') || line.endsWith('\xa0')) {
            openHere(); // a byte order mark; bytes that are white space in Latin-1 only
            return r;
        }
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(';');
        fields.removeLast();
        if (fields.isEmpty()) {
            damagedHere(QStringLiteral("not a line of log data")); // text, but no field
            continue;
        }
        const QByteArray first = fields.at(0);
        if (first == "#") {
            // Names after data would pair later columns with other lines.
            if (dataRead) {
                damagedHere(QStringLiteral("channel names after the data"));
                continue;
            }
            for (int f = 2; f < fields.size(); ++f)
                r.aliases << QString::fromUtf8(fields.at(f));
            r.units.resize(size_t(r.aliases.size()), IoUnit_e(0));
            r.values.resize(size_t(r.aliases.size()));
            r.timesOf.resize(size_t(r.aliases.size()));
            continue;
        }
        if (first == "^") {
            for (int c = 0; c < r.aliases.size() && c + 1 < fields.size(); ++c) {
                qint64 unit = 0;
                const Field f = numberField(fields.at(c + 1), INT_MIN, INT_MAX, &unit);
                if (f == Field::Open) {
                    openHere();
                    return r;
                }
                // No number, or a unit not in the table: a plain number.
                r.units[size_t(c)] = f == Field::Number && unit >= 0 && unit < UnitCount ? IoUnit_e(unit) : IoUnit_e(0);
            }
            continue;
        }
        if (first == "$") {
            qint64 t = 0;
            const Field f = fields.size() < 2 ? Field::NotNumber : numberField(fields.at(1), 0, 0xffffffffll, &t);
            if (f == Field::Open) {
                openHere();
                return r;
            }
            if (f == Field::NotNumber) {
                damagedHere(QStringLiteral("the time origin is not a number"));
                continue;
            }
            if (!hasOrigin) {
                origin = quint32(t);
                hasOrigin = true;
            }
            continue;
        }
        if (fields.size() < 2) {
            damagedHere(QStringLiteral("the line is too short"));
            continue;
        }
        qint64 seq = 0;
        qint64 t = 0;
        const Field seqField = numberField(first, 0, 0xffffffffll, &seq);
        const Field timeField = numberField(fields.at(1), 0, 0xffffffffll, &t);
        const int count = qMin(fields.size() - 2, r.aliases.size());
        QVector<qint32> row;
        bool broken = seqField == Field::NotNumber || timeField == Field::NotNumber;
        bool open = seqField == Field::Open || timeField == Field::Open;
        // Why: the sequence number or time first, then the first value that
        // is no number (counted from 1); open where an open form comes
        // before what is no number.
        QString why;
        if (seqField == Field::NotNumber || (seqField == Field::Number && timeField == Field::NotNumber))
            why = QStringLiteral("not a line of log data");
        for (int c = 0; c < count; ++c) {
            qint64 v = 0;
            const Field value = numberField(fields.at(c + 2), INT_MIN, INT_MAX, &v, true);
            if (value == Field::NotNumber && !broken && !open)
                why = QStringLiteral("value ") + QString::number(c + 1) + QStringLiteral(" is not a number");
            broken = broken || value == Field::NotNumber;
            open = open || value == Field::Open;
            row << qint32(v);
        }
        // Damaged however the open forms read.
        if (broken) {
            damagedHere(why);
            continue;
        }
        if (open) {
            openHere();
            return r;
        }
        dataRead = true;
        if (!hasOrigin) {
            origin = quint32(t);
            hasOrigin = true;
        }
        const qint32 at = qint32(quint32(t) - origin);
        r.times << at;
        for (int c = 0; c < count; ++c) {
            r.values[size_t(c)] << row.at(c);
            r.timesOf[size_t(c)] << at;
        }
    }
    return r;
}

template <typename T>
bool startsWith(const T &whole, const T &start)
{
    return whole.size() >= start.size() && std::equal(start.begin(), start.end(), whole.begin());
}

// The program's reading against the second reader's: the same, or where
// the second left the reading open, the same up to that line.
void compareReadings(const SecondReading &second, const LogContainer &log)
{
    const bool whole = second.openAt == 0;
    if (whole ? log.channelNames.size() != second.aliases.size() : log.channelNames.size() < second.aliases.size())
        FuzzSupport::fault("a log file reads as another number of channels than its names line holds");
    judgeShown(shownNames(second.aliases), log.channelNames,
               "a log file's channel is shown under another name than its names line gives");
    for (int c = 0; c < second.aliases.size(); ++c) {
        const QString name = log.channelNames.at(c);
        const QString where = QStringLiteral("channel %1 (%2)").arg(c).arg(name);
        if (log.aliasOf(name) != second.aliases.at(c))
            FuzzSupport::fault("a channel reads under another alias than its names line gives");
        if (whole && log.unitOf(name) != second.units[size_t(c)])
            FuzzSupport::fault("a channel reads with another unit than its units line gives");
        const QVector<qint32> values = log.valuesByName.value(name);
        const QVector<qint32> times = log.timesOf(c);
        if (whole) {
            expectSame(second.values[size_t(c)], values, where);
            expectSame(second.timesOf[size_t(c)], times, where + QStringLiteral(" times"));
        } else if (!startsWith(values, second.values[size_t(c)]) || !startsWith(times, second.timesOf[size_t(c)])) {
            FuzzSupport::fault("a channel's values or times read before an open line differ from the second reader's");
        }
    }
    if (whole) {
        expectSame(second.times, log.times, QStringLiteral("times"));
    } else if (!startsWith(log.times, second.times)) {
        FuzzSupport::fault("the times read before an open line differ from the second reader's");
    }
    const bool damagedSame = whole ? log.damagedLines == second.damaged && log.firstDamagedLine == second.firstDamaged
                                   : log.damagedLines >= second.damaged
                                         && (second.damaged > 0 ? log.firstDamagedLine == second.firstDamaged
                                                                : log.firstDamagedLine == 0
                                                                      || log.firstDamagedLine >= second.openAt);
    if (!damagedSame) {
        std::fprintf(stderr, "damaged lines: second reader %d (first %d, open at %d), read %d (first %d)\n",
                     second.damaged, second.firstDamaged, second.openAt, log.damagedLines, log.firstDamagedLine);
        FuzzSupport::fault("a log file's damaged lines are counted other than the second reader counts them");
    }
    if (whole && second.aliases.isEmpty()) {
        const QString expected = QStringLiteral("The file \"") + log.fileName
                                 + QStringLiteral("\" holds no log data: it has no line of channel names.");
        if (log.problemText() != expected) {
            std::fprintf(stderr, "expected: %s\nshown:    %s\n", qPrintable(expected), qPrintable(log.problemText()));
            FuzzSupport::fault("a log file without channel names is reported other than so");
        }
    } else if (second.damaged > 0 && !second.firstReason.isEmpty() && !second.aliases.isEmpty()) {
        judgeReport(reportOf(second.damaged, second.firstDamaged, second.firstReason), log.problemText(), whole);
    } else if (whole && second.damaged == 0 && !log.problemText().isEmpty()) {
        std::fprintf(stderr, "shown: %s\n", qPrintable(log.problemText()));
        FuzzSupport::fault("a log file read without damage is reported as damaged");
    }
}

// Whatever the bytes, also past a line the second reader left open: no
// more lines are read or counted damaged than the file has, the first damaged line is one of them, every value read has
// the time of a line read, and a channel's times are those of lines read,
// in their order.
void checkAnyFile(const QByteArray &file, const LogContainer &log)
{
    const int lines = int(file.count('\n')) + (file.isEmpty() || file.endsWith('\n') ? 0 : 1);
    if (log.times.size() + log.damagedLines > lines)
        FuzzSupport::fault("a log file reads as more lines than it has");
    if ((log.damagedLines == 0) != (log.firstDamagedLine == 0) || log.firstDamagedLine > lines)
        FuzzSupport::fault("a log file's first damaged line is none of its lines");
    if (log.valuesByName.size() != log.channelNames.size())
        FuzzSupport::fault("a log file's channels and their values differ in number");
    for (int c = 0; c < log.channelNames.size(); ++c) {
        const QVector<qint32> values = log.valuesByName.value(log.channelNames.at(c));
        const QVector<qint32> times = log.timesOf(c);
        if (values.size() != times.size())
            FuzzSupport::fault("a channel's values and their times differ in number");
        int at = 0;
        for (qint32 t : times) {
            while (at < log.times.size() && log.times.at(at) != t)
                ++at;
            if (at == log.times.size())
                FuzzSupport::fault("a channel's value has the time of no line read, or out of order");
            ++at;
        }
    }
}

} // namespace

void fuzzLogFile(const QByteArray &input)
{
    const bool built = !input.isEmpty() && (uchar(input.at(0)) == 0xff || uchar(input.at(0)) == 0xfe);
    Expected expected;
    const QByteArray file = built ? writeLog(input, &expected) : input;
    LogContainer log;
    if (!log.readFile(FuzzSupport::scratchFile(QStringLiteral("input.log"), file))) {
        if (built)
            FuzzSupport::fault("a log file the harness wrote does not open");
        return;
    }
    if (built) {
        check(expected, log);
    } else {
        checkAnyFile(file, log);
        compareReadings(readSecond(file), log);
    }
    double sum = 0;
    for (const QString &name : qAsConst(log.channelNames)) {
        const LogContainer::Scale scale = log.scaleOf(name);
        for (qint32 raw : log.valuesByName.value(name))
            sum += scale(raw);
    }
    for (qint32 t : qAsConst(log.times))
        sum += t;
    static volatile double sink;
    sink = sum + log.problemText().size();
}

QList<QByteArray> logFileSeeds()
{
    QList<QByteArray> seeds;
    QDir dir(QDir(FuzzSupport::sourceFolder()).filePath(QStringLiteral("fuzz/seeds/logfile")));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds << file.readAll();
    }
    // Files the harness writes (0xff; channels, lines, flags, generator
    // seed): a few lines with values the input gives; short, longer and
    // damaged lines among many channels with equal aliases; and each of the
    // large files.
    auto built = [](std::initializer_list<int> head, const QByteArray &values = QByteArray()) {
        QByteArray out;
        for (int b : head)
            out.append(char(b));
        return out + values;
    };
    seeds << built({0xff, 2, 3, 0, 1, 2}, QByteArray::fromHex("0000000100000002fffffffd7fffffff8000000000000005"));
    seeds << built({0xff, 20, 30, 0x83, 7, 9});
    seeds << built({0xff, 5, 37, 0x9d, 3, 4});
    seeds << built({0xff, 11, 25, 0x8e, 2, 8});
    for (int k = 0; k < largeFiles().size(); ++k)
        seeds << built({0xfe, k});
    // Files of repeated aliases (also one that is the name a repeat is
    // given), each with another damaged line first: every reason the user
    // is given, then a second damaged line.
    const char *const damagedLines[] = {"$;abc;", "7;", "hello", "x;5;1;2;3;4;5;", "8;xy;1;2;3;4;5;",
                                        "9;50;1;2;3;4;5z;", "10;60;1;-;", "#;timestamp;late;"};
    for (const char *line : damagedLines)
        seeds << QByteArray("#;timestamp;a;a;a (2);b;a;\n^;1;2;3;4;5;\n0;10;1;2;3;4;5;\n") + line
                     + "\n1;20;1;2;x3;4;5;\n2;30;6;7;8;9;10;\n";
    seeds << QByteArray("^;1;\n0;10;5;\nv;1;\n");
    return seeds;
}
