#pragma once

#include "dictionaries/canentities/CanEntityDesc.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace google { namespace protobuf { class Message; } }

class CanbusEntityHandler;
class PresetInputContainer;
class PresetOutputContainer;

// The choice of one preset category: which device (option 1..n in display-name
// order, 0 for none), the CAN bus it sits on, the parameter values, and the
// CAN objects made for the device with their CAN object ids. The
// configuration window drives it through its slots and follows its signals.
class PresetCategoryConf : public QObject
{
    Q_OBJECT
public:
    PresetCategoryConf(const PresetCategoryDesc *categoryDesc, PresetInputContainer *presetInputContainer,
                       PresetOutputContainer *presetOutputContainer, QObject *parent = nullptr);

    // "[None]" at 0, then the devices' display names by option index.
    QMap<int, QString> getOptionMap() const;
    // The chosen device; null while none is chosen.
    const CanEntityDesc *chosenDevice() const;
    // Option index of a device of this category; 0 when it is none of them.
    int optionOf(const CanEntityDesc *device) const;

    void unsetPreviousPreset();
    void clearParamSelections();

    // Writes `type` and `config` of the chosen device's CAN bus record.
    void encode(CanbusEntityHandler *handler) const;
    void encode(const QMap<const CanObjectDesc *, int> &objects, google::protobuf::Message *message) const;
    void encodeParams(google::protobuf::Message *message) const;
    void encodeCanObjectIds(google::protobuf::Message *message) const;
    QMap<const CanObjectDesc *, int> decode(QList<const CanObjectDesc *> objects,
                                            const google::protobuf::Message *message) const;
    void decodeParams(const google::protobuf::Message *message);

    const PresetCategoryDesc *categoryDesc;
    const int presetNone = 0;
    PresetInputContainer *presetInputContainer;
    PresetOutputContainer *presetOutputContainer;
    int preset = 0;
    int canbus = 1;
    // Whether the bus was picked by the user or read from a configuration;
    // until then `canbus` is only the default the record would be written on.
    bool canbusChosen = false;
    // Saved values by field name, in the form written to the message (enum
    // parameters by option key, percentages scaled so that 100 % is 1024).
    QMap<QString, QVariant> paramSelections;
    QMap<int, const CanEntityDesc *> presetOptions;
    QMap<const CanObjectDesc *, int> canObjectInputs;
    QMap<const CanObjectDesc *, int> canObjectOutputs;

public slots:
    // `value` as the parameter's editor gives it: check state (0 or 2),
    // integer, percentage 0..100, or an enum option's text (or key).
    void saveParamSelection(QVariant value, QString label);
    void setPreset(int preset);
    void setPreset(QString presetGuiParamCode);
    // Chooses the device of `entityType` from a stored record: its CAN
    // objects take over the IOs whose ids `ceh` holds, its parameters are read.
    void loadPresetAndCanObjects(int entityType, const google::protobuf::Message *ceh);
    void setCanbus(int _canbus);

signals:
    void presetChanged(int newPreset);
    void canbusChanged(int newCanbus);
    void paramFound(int param, int _categoryz);
    // The device chosen (`device`, by its name) took over `functions` from
    // the inputs that had them bound, `inputs` (by alias, in the same order).
    void functionsTakenOver(const QString &device, const QStringList &functions, const QStringList &inputs);
};
