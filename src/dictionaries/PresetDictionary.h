#pragma once

// Minimal, to be replaced by the preset catalogue: only what the application
// dictionary needs to build and destroy it in the right order (after the
// driver IO function dictionary whose pointer it keeps).

#include <QFile>
#include <QObject>

class DriverIoFunctionDictionary;

class PresetDictionary : public QObject
{
public:
    PresetDictionary(DriverIoFunctionDictionary const *driverIoFunctions, QObject *parent);
    ~PresetDictionary() override;

    static QString errorLogFileName() { return QStringLiteral("presetErrors.log"); }

private:
    DriverIoFunctionDictionary const *driverIoFunctionDictionary;
    QFile errorLog;
};
