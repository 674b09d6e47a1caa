#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QVector>

class DriverIoFunctionDictionary;
struct PresetCategoryDesc;

// The CAN device catalogue as it applies to the selected gearbox. Taking a
// category in, it removes from every device the CAN objects that cannot work
// here: those whose driver IO function the gearbox lacks, and those whose
// field the device's message lacks (their id could never be stored). Each
// removal is one line of "ErrorLog/presetErrors.log", recreated with every
// dictionary. Owns the categories and their devices.
class PresetDictionary : public QObject
{
public:
    PresetDictionary(DriverIoFunctionDictionary const *driverIoFunctions, QObject *parent);
    ~PresetDictionary() override;

    void registerPresetCategory(PresetCategoryDesc *category);
    void debugLogAppend(QString text);

    static QString errorLogFileName() { return QStringLiteral("presetErrors.log"); }

    DriverIoFunctionDictionary const *driverIoFunctionDictionary;
    // In registration order (Shifter, Paddles, ECU, Dashboard).
    QVector<PresetCategoryDesc *> categories;

private:
    QFile logFile;
};
