#include "logger/LogContainer.h"

#include "logger/SystemChannels.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Field {
    const char *begin;
    const char *end;
};

// A field as a whole number: plain decimal, or the exponent form an older
// writer used from a million on ("1e+06", "1.23457e+06"), rounded.
bool toNumber(Field f, qint64 min, qint64 max, qint64 *out)
{
    const char *b = f.begin;
    const char *e = f.end;
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t'))
        --e;
    if (b < e && *b == '+')
        ++b;
    if (b == e)
        return false;
    long long whole = 0;
    auto r = std::from_chars(b, e, whole);
    if (r.ec == std::errc() && r.ptr == e) {
        if (whole < min || whole > max)
            return false;
        *out = whole;
        return true;
    }
    double real = 0;
    auto rd = std::from_chars(b, e, real, std::chars_format::general);
    if (rd.ec != std::errc() || rd.ptr != e || !std::isfinite(real))
        return false;
    real = std::round(real);
    if (real < double(min) || real > double(max))
        return false;
    *out = qint64(real);
    return true;
}

// Splits at every ';' and drops the last field (the empty one after the
// line's final ';'; on a cut-off line, the unfinished value).
void splitFields(const char *b, const char *e, std::vector<Field> *fields)
{
    fields->clear();
    const char *start = b;
    for (const char *p = b; p < e; ++p) {
        if (*p == ';') {
            fields->push_back({start, p});
            start = p + 1;
        }
    }
    // The text after the last ';' is the dropped field.
}

// The lines of a file, read in large pieces and cut at '\n' (a device
// without line breaks, /dev/zero, is read piece by piece, not byte by byte).
// Counts what it reads: past `MaxFileSize` bytes it stops, whatever the
// file claims as its size.
class LineReader
{
public:
    enum Result { Line, TooLong, End, TooLarge };

    explicit LineReader(QIODevice &device)
        : device(device)
    {
    }

    // The next line with its '\n' in [*b, *e), valid until the next call.
    Result next(const char **b, const char **e)
    {
        while (true) {
            const char *base = buffer.constData();
            const char *from = base + start;
            const char *end = base + buffer.size();
            const char *newline = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
            if (newline || (atEnd && from < end)) {
                const char *lineEnd = newline ? newline + 1 : end;
                *b = from;
                *e = lineEnd;
                start = int(lineEnd - base);
                lineOffset += lineEnd - from;
                if (skipping || lineEnd - from > LogContainer::MaxLineLength) {
                    skipping = false;
                    return TooLong;
                }
                return Line;
            }
            if (atEnd) {
                if (skipping) {
                    skipping = false;
                    return TooLong;
                }
                return End;
            }
            // No line break in what is held: keep the unfinished line, or
            // drop it once it is longer than any log line.
            if (buffer.size() - start > LogContainer::MaxLineLength) {
                skipping = true;
                lineOffset += buffer.size() - start;
                start = buffer.size();
            }
            buffer.remove(0, start);
            start = 0;
            const int held = buffer.size();
            const int want = pieceSize();
            buffer.resize(held + want);
            const qint64 got = device.read(buffer.data() + held, want);
            ++reads;
            buffer.resize(held + int(qMax<qint64>(got, 0)));
            if (got <= 0) {
                atEnd = true;
                continue;
            }
            consumed += got;
            if (consumed > LogContainer::MaxFileSize)
                return TooLarge;
        }
    }

    // Bytes of the file before the line last returned ended.
    qint64 offset() const { return lineOffset; }
    int readCount() const { return reads; }

private:
    // A file that says its size is read no further than that at a time, so
    // a small log costs no large buffer; one that does not (a pipe or
    // device) is read in whole pieces. A regular file may report a size of 0
    // and still hold data (under /proc, on a network or FUSE file system), or
    // grow past the size it reported: past the known size, whole pieces too.
    int pieceSize() const
    {
        if (device.isSequential())
            return Piece;
        const qint64 left = device.size() - device.pos();
        return left <= 0 ? Piece : int(qMin<qint64>(left, Piece));
    }

    static constexpr int Piece = 256 * 1024;
    QIODevice &device;
    QByteArray buffer;
    int start = 0;
    bool atEnd = false;
    bool skipping = false;
    qint64 consumed = 0;
    qint64 lineOffset = 0;
    int reads = 0;
};

// Names already given, and per alias the next number to try: a names line
// of thousands of equal aliases is read in linear time (a search through
// the list for each candidate took minutes for a few thousand).
struct ChannelNames {
    QSet<QString> taken;
    QHash<QString, int> nextNumber;

    QString unique(const QString &alias)
    {
        QString name = alias;
        if (taken.contains(name)) {
            int &n = nextNumber[alias];
            n = qMax(n, 2);
            do {
                name = QStringLiteral("%1 (%2)").arg(alias).arg(n++);
            } while (taken.contains(name));
        }
        taken.insert(name);
        return name;
    }
};

} // namespace

LogContainer::LogContainer(QObject *parent)
    : QObject(parent)
{
}

void LogContainer::cleanAllData()
{
    channelNames.clear();
    valuesByName.clear();
    unitsByName.clear();
    aliasByName.clear();
    times.clear();
    valueCounts.clear();
    hasTimeOrigin = false;
    timeOrigin = 0;
    openError.clear();
    damagedLines = 0;
    firstDamagedLine = 0;
    firstDamage.clear();
    fileReads = 0;
}

void LogContainer::damaged(int lineNumber, const QString &why)
{
    if (damagedLines++ == 0) {
        firstDamagedLine = lineNumber;
        firstDamage = why;
    }
}

LogContainer::Scale LogContainer::scaleOf(const QString &alias, IoUnit_e unit)
{
    const IoUnitDesc *desc = IoUnitDictionary::desc(unit);
    Scale scale;
    scale.divider = double(desc->divider);
    scale.factor = desc->factor;
    // As the live logger: the GCU's supply and ignition inputs come in 1/1024 V
    // while their name carries no unit.
    scale.systemVoltage = desc->text.isEmpty() && isSystemVoltageDescription(alias);
    return scale;
}

double LogContainer::displayValue(const QString &alias, IoUnit_e unit, qint32 raw)
{
    return scaleOf(alias, unit)(raw);
}

double LogContainer::displayValue(const QString &name, qint32 raw) const
{
    return displayValue(aliasOf(name), unitOf(name), raw);
}

bool LogContainer::readFile(const QString &path)
{
    cleanAllData();
    fileName = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        openError = file.errorString();
        return false;
    }
    const auto refuseSize = [this] {
        cleanAllData();
        openError = QStringLiteral("it is larger than %1 MiB, more than the log viewer can plot")
                        .arg(MaxFileSize >> 20);
        return false;
    };
    if (file.size() > MaxFileSize)
        return refuseSize();

    // Filled by position while reading; handed to the maps by name at the end.
    std::vector<QVector<qint32>> columns;
    std::vector<IoUnit_e> units;
    std::vector<Field> fields;
    std::vector<qint32> row;
    ChannelNames names;
    LineReader lines(file);
    int lineNumber = 0;

    while (true) {
        const char *b = nullptr;
        const char *e = nullptr;
        const LineReader::Result got = lines.next(&b, &e);
        if (got == LineReader::End) {
            fileReads = lines.readCount();
            break;
        }
        if (got == LineReader::TooLarge) {
            const int reads = lines.readCount();
            refuseSize();
            fileReads = reads;
            return false;
        }
        ++lineNumber;
        if (got == LineReader::TooLong) {
            damaged(lineNumber, QStringLiteral("the line is too long"));
            continue;
        }
        const qint64 lineLength = e - b;
        // A text editor may have put a byte order mark before the first line.
        if (lineNumber == 1 && e - b >= 3 && b[0] == '\xef' && b[1] == '\xbb' && b[2] == '\xbf')
            b += 3;
        // Up to the first NUL byte, without white space at both ends.
        for (const char *p = b; p < e; ++p)
            if (*p == '\0') {
                e = p;
                break;
            }
        while (b < e && QChar::isSpace(uchar(*b)))
            ++b;
        while (e > b && QChar::isSpace(uchar(e[-1])))
            --e;
        splitFields(b, e, &fields);
        if (fields.empty()) {
            if (b != e)
                damaged(lineNumber, QStringLiteral("not a line of log data"));
            continue;
        }

        const Field first = fields[0];
        const qsizetype firstLen = first.end - first.begin;
        if (firstLen == 1 && *first.begin == '#') {
            if (!times.isEmpty()) {
                // Names after data would pair later columns with the wrong lines.
                damaged(lineNumber, QStringLiteral("channel names after the data"));
                continue;
            }
            for (size_t i = 2; i < fields.size(); ++i) {
                const QString alias = QString::fromUtf8(fields[i].begin, int(fields[i].end - fields[i].begin));
                const QString name = names.unique(alias);
                channelNames << name;
                aliasByName.insert(name, alias);
                columns.emplace_back();
                units.push_back(IO_UNIT_RAW);
            }
        } else if (firstLen == 1 && *first.begin == '^') {
            for (size_t i = 1; i < fields.size() && i - 1 < units.size(); ++i) {
                qint64 unit = 0;
                // A field that is no number reads as 0; the other channels keep
                // their units. A unit this suite does not know is shown as a
                // plain number too.
                if (!toNumber(fields[i], std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                              &unit)
                    || unit < 0 || unit >= IO_UNIT_COUNT)
                    unit = IO_UNIT_RAW;
                units[i - 1] = IoUnit_e(unit);
            }
        } else if (firstLen == 1 && *first.begin == '$') {
            qint64 origin = 0;
            if (fields.size() < 2 || !toNumber(fields[1], std::numeric_limits<qint32>::min(),
                                               std::numeric_limits<quint32>::max(), &origin)) {
                damaged(lineNumber, QStringLiteral("the time origin is not a number"));
                continue;
            }
            if (!hasTimeOrigin) {
                timeOrigin = quint32(origin);
                hasTimeOrigin = true;
            }
        } else {
            qint64 seq = 0;
            qint64 time = 0;
            if (fields.size() < 2) {
                damaged(lineNumber, QStringLiteral("the line is too short"));
                continue;
            }
            if (!toNumber(fields[0], 0, std::numeric_limits<quint32>::max(), &seq)
                || !toNumber(fields[1], std::numeric_limits<qint32>::min(), std::numeric_limits<quint32>::max(),
                             &time)) {
                damaged(lineNumber, QStringLiteral("not a line of log data"));
                continue;
            }
            // Values past the last name have no channel; a short line gives
            // the channels past its end no sample at this time.
            const size_t count = qMin(columns.size(), fields.size() - 2);
            row.resize(count);
            bool ok = true;
            for (size_t i = 0; i < count; ++i) {
                qint64 v = 0;
                if (!toNumber(fields[i + 2], std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                              &v)) {
                    damaged(lineNumber, QStringLiteral("value %1 is not a number").arg(i + 1));
                    ok = false;
                    break;
                }
                row[i] = qint32(v);
            }
            if (!ok)
                continue;
            if (!hasTimeOrigin) {
                timeOrigin = quint32(time);
                hasTimeOrigin = true;
            }
            if (times.isEmpty()) {
                // Room for as many lines as the first one fits in the rest of
                // the file: the columns then grow without being copied.
                const qint64 estimate = qBound<qint64>(
                    16, (file.size() - lines.offset()) / qMax<qint64>(lineLength, 1) + 16,
                    std::numeric_limits<int>::max() / 8);
                times.reserve(int(estimate));
                for (QVector<qint32> &column : columns)
                    column.reserve(int(estimate));
            }
            if (count < columns.size() && valueCounts.isEmpty())
                valueCounts.fill(int(columns.size()), times.size());
            if (!valueCounts.isEmpty() || count < columns.size())
                valueCounts.append(int(count));
            times.append(qint32(quint32(time) - timeOrigin));
            for (size_t i = 0; i < count; ++i)
                columns[i].append(row[i]);
        }
    }

    for (int i = 0; i < channelNames.size(); ++i) {
        // Not squeezed: room never written costs no memory, a copy would.
        valuesByName.insert(channelNames.at(i), std::move(columns[size_t(i)]));
        unitsByName.insert(channelNames.at(i), units[size_t(i)]);
    }
    return true;
}

QVector<qint32> LogContainer::timesOf(int column) const
{
    if (valueCounts.isEmpty())
        return times;
    QVector<qint32> own;
    for (int line = 0; line < times.size(); ++line)
        if (valueCounts.at(line) > column)
            own.append(times.at(line));
    return own;
}

QString LogContainer::problemText() const
{
    const QString name = QFileInfo(fileName).fileName();
    if (!openError.isEmpty())
        return QStringLiteral("The log file \"%1\" cannot be opened: %2.").arg(fileName, openError);
    if (channelNames.isEmpty())
        return QStringLiteral("The file \"%1\" holds no log data: it has no line of channel names.").arg(fileName);
    if (damagedLines == 0)
        return QString();
    QString text = QStringLiteral("Line %1 of the log file \"%2\" cannot be read (%3) and was skipped.")
                       .arg(firstDamagedLine)
                       .arg(name, firstDamage);
    if (damagedLines > 1)
        text += QStringLiteral(" %1 more damaged lines were skipped.").arg(damagedLines - 1);
    text += QStringLiteral(" The rest of the file is shown.");
    return text;
}
