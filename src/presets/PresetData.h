#pragma once

// Stand-in for the preset model until the CAN device catalogue exists: the
// four preset categories with "no device" chosen on bus 1. It keeps the
// shape the application core and the main window use, so the real model
// replaces it without touching them.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class Canbus;
class ConfigData;
class DriverInputContainer;
class DriverOutputContainer;
class DriverIoFunctionDictionary;
class IoContainer;
class PresetDictionary;

enum PresetCategory_e {
    PresetCategory_Shifter = 0,
    PresetCategory_Paddles = 1,
    PresetCategory_Dashboard = 2,
    PresetCategory_ECU = 3
};

struct PresetCategoryDesc {
    QString name; // title of the category
    QString key;  // "presetShifter", "presetPaddles", "presetDash", "presetEcu"
};

// The state of one preset category.
class PresetCategoryConf : public QObject
{
    Q_OBJECT
public:
    PresetCategoryConf(const PresetCategoryDesc &desc, QObject *parent = nullptr);

    PresetCategoryDesc desc;
    int chosenOption = 0; // 0: none
    int canbus = 1;
    QMap<QString, QVariant> savedParams;

    QMap<int, QString> getOptionMap() const;
    // Short code of the chosen device, "None" without one.
    QString guiParamCode() const;

public slots:
    void setPreset(int option);
    void setCanbus(int bus);
    void saveParamSelection(QVariant value, QString label);

signals:
    void presetChanged(int newPreset);
    void canbusChanged(int newCanbus);
    void paramFound(int param, int category);
};

// CAN preset inputs: driver input function -> io_id.
class PresetInputContainer : public QObject
{
    Q_OBJECT
public:
    PresetInputContainer(DriverInputContainer *driverInputs, const DriverIoFunctionDictionary *dictionary,
                         IoContainer *ioContainer, QObject *parent = nullptr);
    QMap<int, int> inputs;
};

class PresetOutputContainer : public QObject
{
    Q_OBJECT
public:
    PresetOutputContainer(DriverOutputContainer *driverOutputs, IoContainer *ioContainer,
                          const DriverIoFunctionDictionary *dictionary, QObject *parent = nullptr);
};

class PresetData : public QObject
{
    Q_OBJECT
public:
    PresetData(const IoContainer *ioContainer, PresetInputContainer *inputs, PresetOutputContainer *outputs,
               const PresetDictionary *dictionary, QObject *parent = nullptr);
    ~PresetData() override;

    // Entity handlers of the chosen devices (none yet), each bus's entity
    // count, and canObjectCount = highest CAN object id in use + 1.
    void encodePresets(Canbus *bus1, Canbus *bus2, ConfigData *config) const;
    void decodePresets(const Canbus *bus1, const Canbus *bus2);

    QMap<PresetCategory_e, PresetCategoryConf *> categories;

private:
    const IoContainer *ioContainer;
};

// Fills the preset dictionary with the categories and devices (none yet).
class JsonPresetDictionary
{
public:
    explicit JsonPresetDictionary(PresetDictionary *dictionary);
};
