/*
 * Converts between the numbers a user types and the integers that are stored. The usual path runs
 * from read, which judges the text, through fromTyped, which keeps the shown value or calls
 * nearest, and back through text for display. decimalsNaming supplies the decimals the other steps
 * should agree on, and readHex stands beside read for hexadecimal values. The functions keep no
 * state between calls.
 */
#include "dictionaries/StoredSteps.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

int StoredSteps::nearest(double shown, double stepsPerUnit)
{
    const double product = shown * stepsPerUnit;
    if (!std::isfinite(product))
        return 0;
    // Grows with the product because binary error does too. 1.005 x 100 gives 100.49999999999999;
    // the nudge of about 1e-7 lifts it past the half, and it rounds to 101. Negative products are
    // nudged downwards, so both signs behave alike.
    const double nudge = 1e-9 * std::max(1.0, std::fabs(product));
    const double rounded = std::round(product >= 0 ? product + nudge : product - nudge);
    // The limits are tested while the value is still a double: converting one outside the int
    // range is undefined.
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

int StoredSteps::decimalsNaming(double stepsPerUnit)
{
    // A step wider than the resolution of the last decimal rounds to a text
    // no neighbour has, and that text lies within half a step of it; steps
    // that are the resolution itself (tenths at one decimal) are shown as
    // they are. Hence the first power of ten at or above the steps per unit.
    const double perUnit = std::fabs(stepsPerUnit);
    if (!std::isfinite(perUnit))
        return 0;
    int decimals = 0;
    double resolution = 1.0;
    // For 10.24 steps per unit the resolution goes 1, 10, 100 and two decimals result. The small
    // tolerance keeps a factor a hair above 10 from costing a second decimal; the cap of nine ends
    // the loop for huge factors.
    while (resolution < perUnit * (1 - 1e-12) && decimals < 9) {
        resolution *= 10;
        ++decimals;
    }
    return decimals;
}

QString StoredSteps::text(int raw, double stepsPerUnit, int decimals)
{
    // The division is done in double, so the fraction survives: 81 at 10.24 steps per unit gives
    // "7.91". A zero factor yields no usable number.
    return QString::number(raw / stepsPerUnit, 'f', decimals);
}

int StoredSteps::fromTyped(double typed, double stepsPerUnit, int decimals, const int *shown)
{
    if (shown) {
        const double showed = text(*shown, stepsPerUnit, decimals).toDouble();
        // Raw 100 at 1024 steps per unit and one decimal shows as "0.1". Typing 0.1 returns 100
        // here, where nearest would move it to 102.
        if (std::fabs(typed - showed) <= 1e-9 * std::max(1.0, std::fabs(showed)))
            return *shown;
    }
    return nearest(typed, stepsPerUnit);
}

StoredSteps::Reading StoredSteps::read(const QString &typed, int decimals)
{
    Reading reading;
    const QString t = typed.trimmed();
    const auto refuse = [&reading, &t](const QString &why) {
        reading.state = Reading::Refused;
        reading.words = QStringLiteral("\"%1\" is not taken: %2").arg(t, why);
        return reading;
    };
    int digits = 0;
    int point = -1;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit also accepts the digits of other scripts; the bound at 128 leaves 0 to 9.
        if (c.isDigit() && c.unicode() < 128) {
            ++digits;
        } else if (c == QLatin1Char('.') && point < 0) {
            // A second point fails this test and ends in the general refusal below.
            point = i;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
        } else if (c == QLatin1Char(',')) {
            return refuse(decimals == 0
                              ? QStringLiteral("type a whole number in plain digits: no comma and no thousands "
                                               "separator is taken.")
                              : QStringLiteral("the decimal mark is a point (7.9), and no thousands separator is "
                                               "taken."));
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            return refuse(QStringLiteral("type the number in plain digits, without an exponent."));
        } else {
            return refuse(decimals == 0 ? QStringLiteral("type a whole number in plain digits.")
                                        : QStringLiteral("type digits, with a point as the decimal mark (7.9)."));
        }
    }
    if (digits == 0)
        return reading; // on its way to a number: "", "-", "."
    // Counts typed characters, so trailing zeros matter: "7.90" has two decimals and is refused
    // where one is allowed. "7." has none and passes.
    const int fraction = point < 0 ? 0 : t.size() - point - 1;
    if (fraction > decimals) {
        return refuse(decimals == 0 ? QStringLiteral("this value takes whole numbers only.")
                                    : QStringLiteral("this value takes at most %1 decimals.").arg(decimals));
    }
    bool ok = false;
    const double number = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(number))
        return refuse(QStringLiteral("it is no number."));
    reading.state = Reading::Number;
    reading.number = number;
    return reading;
}

StoredSteps::Reading StoredSteps::readHex(const QString &typed)
{
    Reading reading;
    const QString t = typed.trimmed();
    const auto refuse = [&reading, &t](const QString &why) {
        reading.state = Reading::Refused;
        reading.words = QStringLiteral("\"%1\" is not taken: %2").arg(t, why);
        return reading;
    };
    // The prefix is cut off before the scan because its "x" would be refused as a digit.
    const QString digits = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2) : t;
    for (const QChar c : digits) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                         || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (hex)
            continue;
        return refuse(c == QLatin1Char(',')
                          ? QStringLiteral("type hexadecimal digits (0-9, a-f) only: no comma and no thousands "
                                           "separator is taken.")
                          : QStringLiteral("type hexadecimal digits (0-9, a-f) only."));
    }
    if (digits.isEmpty())
        return reading; // on its way to a number: "", "0x"
    // Leading zeros count too: nine digits are refused even if their value would fit.
    if (digits.size() > 8)
        return refuse(QStringLiteral("this value takes at most eight hexadecimal digits (32 bits)."));
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok)
        return refuse(QStringLiteral("it is no number."));
    reading.state = Reading::Number;
    // A double holds each 32-bit value exactly, so "FFFFFFFF" arrives as 4294967295 without
    // rounding.
    reading.number = number;
    return reading;
}
