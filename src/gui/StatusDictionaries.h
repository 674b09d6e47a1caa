#pragma once

#include <QList>
#include <QString>

// The three code tables of the status bar's round boxes: each turns a code the
// gearbox driver logs into a short text and a background colour.

struct singleStatus {
    int code;
    QString color; // "#rrggbb", used as a style sheet background
    QString text;
};

enum dictionaries_e {
    takeUpStatuses = 0,
    adaptationStatuses = 1,
    clShiftModeStatuses = 2
};

// Take-up states of the clutch (logged value of outTakeupStatus).
class TakeUpStatusesDictionary
{
public:
    TakeUpStatusesDictionary();
    // The entry of that code; {-1, "#ff0000", "N/A"} for a code the table lacks.
    singleStatus getStatusbyCode(int code) const;

    QList<singleStatus> statuses;

private:
    void fillStatuses();
};

// The gear being adapted (logged value of outAdaptationGear).
class AdaptationStatusesDictionary
{
public:
    AdaptationStatusesDictionary();
    // The entry of that code; {0, "#ff0000", "Zero"} for a code the table lacks.
    singleStatus getStatusbyCode(int code) const;

    QList<singleStatus> statuses;

private:
    void fillStatuses();
};

// Closed-loop shift mode (logged value of outClShiftMode).
class CLShiftModeDictionary
{
public:
    CLShiftModeDictionary();
    // The entry of that code; {-1, "#ff0000", "N/A"} for a code the table lacks.
    singleStatus getStatusbyCode(int code) const;

    QList<singleStatus> statuses;

private:
    void fillStatuses();
};
