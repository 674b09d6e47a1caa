#pragma once

#include "dictionaries/GearboxDescriptor.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace google { namespace protobuf { class Descriptor; class Message; } }

class ConfigData;
class DriverParamDesc;
class IoContainer;

// The general settings of one configuration of the selected gearbox: its
// generation ("Gearbox version"), the device description, the bit rates of
// the two CAN buses and the driver's parameters. The general configuration
// window shows and edits these values; the application core encodes them into
// a ConfigData and decodes them back without any widget.
//
// Values are held in their stored form. A value read from a configuration is
// kept exactly as read until the user edits it, so opening a file and saving
// it again writes the same bytes even where an editor cannot show the value
// (a key without a label, a number outside the editor's limits).
//
// The preset choices of the GUI parameter text are not held here: they belong
// to the preset model, which hands its items in when the text is written.
class GeneralConfData : public QObject
{
    Q_OBJECT

public:
    // What a new configuration sends for each bus, and what a combo shows
    // before anything is chosen.
    static constexpr int DefaultCanbusBaud = 500000;

    GeneralConfData(const GeneralConfDataDesc &generations, QList<DriverParamDesc *> paramDescs,
                    const google::protobuf::Descriptor *driverDescriptor, const IoContainer *ioContainer,
                    QObject *parent = nullptr);

    // Bit rate -> text of the speeds a bus can run at.
    static QMap<int, QString> canbusSpeedOptions();
    // The speed shown for a stored bit rate: one of the offered speeds as it
    // stands, anything else by the band it falls in (500000 outside them).
    static int canbusSpeedForBaudrate(int baudrate);
    // Stored form of a shown decimal value: the step nearest shown x
    // multiplier (3.999 x 1024 stores 4095, which shows as 3.999 again).
    static int storedFromShown(double shown, double multiplier);
    // "&"-joined items, as the GUI parameter text joins them.
    static QString joinGuiParams(const QStringList &items);

    // --- generation ---
    // Generation number -> name, for the "Gearbox version" choice.
    QMap<int, QString> generationOptions() const;
    int generation() const { return m_generation; }
    void setGeneration(int generation);
    // The configId of the chosen generation; empty when the gearbox has none
    // of that number.
    QString generationConfigId() const;

    // --- CAN buses (1 and 2) ---
    int canbusBaud(int bus) const;
    void setCanbusBaud(int bus, int baudrate);

    // --- device description ---
    QString description() const { return m_description; }
    void setDescription(const QString &text);

    // --- driver parameters, in catalogue order ---
    int paramCount() const { return m_params.size(); }
    const DriverParamDesc *paramDesc(int index) const;
    int indexOfParam(const QString &name) const;
    // False for a parameter whose field the gearbox's driver message lacks:
    // it is shown, but nothing is stored or read for it.
    bool isParamStored(int index) const;
    // The value as an editor shows it: kind 0 a double (stored / multiplier),
    // kinds 1 and 2 an int (value, enum key), kind 3 the io_id of the chosen
    // IO (0 for none), kind 4 a bool. Invalid for an unknown index.
    QVariant shownValue(int index) const;
    // A user's edit in shown form; false when the index or value is unusable.
    bool setShownValue(int index, const QVariant &shown);
    // The value as it is written into the driver message (kind 3: the stored
    // id of the chosen IO, invalid when none).
    QVariant storedValue(int index) const;

    // --- configuration ---
    void encodeParams(google::protobuf::Message *driverMessage) const;
    void decodeParams(const google::protobuf::Message *driverMessage);
    // Generation configId, the preset items, then "guiv=" and the suite's version.
    QString encodeGuiConfig(const QStringList &presetItems) const;
    // Takes the generation from the text; keeps the version that wrote it.
    void decodeGuiConfig(const QString &text);
    // The suite version a decoded configuration names ("guiv"); empty when none.
    QString configVersion() const { return m_configVersion; }
    // Bit rates of the bus records 1 and 2, the description, and the GUI
    // parameter text of the first driver record; the driver message apart.
    void encodeInto(ConfigData *config, const QStringList &presetItems) const;
    void decodeFrom(const ConfigData &config);

signals:
    // Emitted on every change, whoever made it; views follow them.
    void generationChanged(int generation);
    void canbusBaudChanged(int bus, int baudrate);
    void descriptionChanged(const QString &text);
    void paramChanged(int index);

private:
    struct Param {
        const DriverParamDesc *desc = nullptr;
        bool stored = false;
        QVariant value; // stored form; kind 3: io_id
    };

    QVariant defaultValue(const DriverParamDesc *desc) const;
    void setParamValue(int index, const QVariant &value);

    GeneralConfDataDesc m_generations;
    const IoContainer *m_ioContainer;
    int m_generation = 0;
    int m_canbusBaud[2] = {DefaultCanbusBaud, DefaultCanbusBaud};
    QString m_description;
    QString m_configVersion;
    QVector<Param> m_params;
};
