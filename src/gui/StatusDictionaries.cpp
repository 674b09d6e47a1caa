/*
 * Turns numeric codes into a colour and a short text through three fixed tables. Each constructor
 * fills its own list, and each getStatusbyCode() hands that list and a fallback to one shared
 * search, so a caller gets an entry for any code.
 */
#include "gui/StatusDictionaries.h"

namespace {

// Searches in list order, so the first entry would win if a code were listed twice. It returns a
// copy because the callers pass a temporary fallback that is gone once their return statement
// ends.
singleStatus lookup(const QList<singleStatus> &statuses, int code, const singleStatus &fallback)
{
    for (const singleStatus &s : statuses)
        if (s.code == code)
            return s;
    return fallback;
}

} // namespace

TakeUpStatusesDictionary::TakeUpStatusesDictionary()
{
    fillStatuses();
}

void TakeUpStatusesDictionary::fillStatuses()
{
    // The codes have gaps: 2, 4, 8 and 10 are not listed, so code 4 comes back as the red "N/A"
    // entry.
    statuses = {
        {1, QStringLiteral("#fff900"), QStringLiteral("IDLE")},
        {3, QStringLiteral("#7fb47f"), QStringLiteral("RAMP OUT")},
        {5, QStringLiteral("#0070ff"), QStringLiteral("TU")},
        {6, QStringLiteral("#00b77f"), QStringLiteral("RAMP UP")},
        {7, QStringLiteral("#00ff00"), QStringLiteral("DRIVE")},
        {9, QStringLiteral("#6f6f6f"), QStringLiteral("P/N")},
        {11, QStringLiteral("#ffffff"), QStringLiteral("CBW")},
        {12, QStringLiteral("#c9c9c9"), QStringLiteral("CBW+TU")},
    };
}

singleStatus TakeUpStatusesDictionary::getStatusbyCode(int code) const
{
    return lookup(statuses, code, {-1, QStringLiteral("#ff0000"), QStringLiteral("N/A")});
}

AdaptationStatusesDictionary::AdaptationStatusesDictionary()
{
    fillStatuses();
}

void AdaptationStatusesDictionary::fillStatuses()
{
    // Here -1 is a real entry, "Reverse", so it can't mark an unknown code as it does in the other
    // two tables.
    statuses = {
        {-1, QStringLiteral("#d6d43c"), QStringLiteral("Reverse")},
        {0, QStringLiteral("#6f6f6f"), QStringLiteral("OFF")},
        {1, QStringLiteral("#32a852"), QStringLiteral("1st")},
        {2, QStringLiteral("#32a88b"), QStringLiteral("2nd")},
        {3, QStringLiteral("#00b77f"), QStringLiteral("3rd")},
        {4, QStringLiteral("#3251a8"), QStringLiteral("4th")},
        {5, QStringLiteral("#5b32a8"), QStringLiteral("5th")},
        {6, QStringLiteral("#a8326d"), QStringLiteral("6th")},
        {7, QStringLiteral("#a83244"), QStringLiteral("7th")},
        {8, QStringLiteral("#a83236"), QStringLiteral("8th")},
    };
}

singleStatus AdaptationStatusesDictionary::getStatusbyCode(int code) const
{
    // The fallback shares code 0 with "OFF", so only colour and text tell them apart: code 9 gives
    // red "Zero", code 0 gives grey "OFF".
    return lookup(statuses, code, {0, QStringLiteral("#ff0000"), QStringLiteral("Zero")});
}

CLShiftModeDictionary::CLShiftModeDictionary()
{
    fillStatuses();
}

void CLShiftModeDictionary::fillStatuses()
{
    // One colour per shift kind, because two neighbouring codes share each text: 5 and 6 both read
    // "DEC DS" on #eab562.
    const QString pwrUs = QStringLiteral("#3fe146");
    const QString decUs = QStringLiteral("#8060ff");
    const QString decDs = QStringLiteral("#eab562");
    const QString pwrDs = QStringLiteral("#fff900");
    statuses = {
        {0, QStringLiteral("#6f6f6f"), QStringLiteral("IDLE")},
        {1, pwrUs, QStringLiteral("PWR US")},
        {2, pwrUs, QStringLiteral("PWR US")},
        {3, decUs, QStringLiteral("DEC US")},
        {4, decUs, QStringLiteral("DEC US")},
        {5, decDs, QStringLiteral("DEC DS")},
        {6, decDs, QStringLiteral("DEC DS")},
        {7, pwrDs, QStringLiteral("PWR DS")},
        {8, pwrDs, QStringLiteral("PWR DS")},
    };
}

singleStatus CLShiftModeDictionary::getStatusbyCode(int code) const
{
    return lookup(statuses, code, {-1, QStringLiteral("#ff0000"), QStringLiteral("N/A")});
}
