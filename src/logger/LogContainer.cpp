#include "logger/LogContainer.h"

#include "logger/SystemChannels.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <charconv>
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
    hasTimeOrigin = false;
    timeOrigin = 0;
    openError.clear();
    damagedLines = 0;
    firstDamagedLine = 0;
    firstDamage.clear();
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

    // Filled by position while reading; handed to the maps by name at the end.
    std::vector<QVector<qint32>> columns;
    std::vector<IoUnit_e> units;
    std::vector<Field> fields;
    std::vector<qint32> row;
    ChannelNames names;
    // Room for the longest line allowed, or for the whole file when that is
    // smaller: most logs are far below a megabyte.
    const qint64 room = qMin<qint64>(MaxLineLength, qMax<qint64>(file.size(), 64 * 1024));
    QByteArray buffer(int(room) + 2, Qt::Uninitialized);
    int lineNumber = 0;

    while (true) {
        const qint64 got = file.readLine(buffer.data(), buffer.size());
        if (got <= 0)
            break;
        ++lineNumber;
        const char *b = buffer.constData();
        const char *e = b + got;
        if (got == buffer.size() - 1 && e[-1] != '\n') {
            // Longer than any log line: skip to its end.
            char c;
            while (file.getChar(&c) && c != '\n') {
            }
            damaged(lineNumber, QStringLiteral("the line is too long"));
            continue;
        }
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
            std::vector<IoUnit_e> lineUnits;
            bool ok = true;
            for (size_t i = 1; i < fields.size() && i - 1 < units.size(); ++i) {
                qint64 unit = 0;
                if (!toNumber(fields[i], std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                              &unit)) {
                    ok = false;
                    break;
                }
                // A unit this suite does not know is shown as a plain number.
                lineUnits.push_back(unit >= 0 && unit < IO_UNIT_COUNT ? IoUnit_e(unit) : IO_UNIT_RAW);
            }
            if (!ok) {
                damaged(lineNumber, QStringLiteral("a unit is not a number"));
                continue;
            }
            for (size_t i = 0; i < lineUnits.size(); ++i)
                units[i] = lineUnits[i];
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
            const size_t count = columns.size();
            if (fields.size() < count + 2) {
                damaged(lineNumber, QStringLiteral("only %1 of %2 values").arg(fields.size() - 2).arg(count));
                continue;
            }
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
                const qint64 estimate = qMin<qint64>((file.size() - file.pos()) / qMax<qint64>(got, 1) + 16,
                                                     std::numeric_limits<int>::max() / 8);
                times.reserve(int(estimate));
                for (QVector<qint32> &column : columns)
                    column.reserve(int(estimate));
            }
            times.append(quint32(time) - timeOrigin);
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
