#pragma once

#include "dictionaries/canentities/CanEntityDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace google { namespace protobuf { class Message; } }

class ComboNumericWidget;
class GeneralConfData;
class IoContainer;
class IoDataItemModelIF;
class IoGuiDictionary;
class PresetCategoryConf;
class PresetCategoryWidget;
class PresetData;
class PresetParamWidget;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// A bold title above a numeric combo.
class LabeledComboWidget : public QWidget
{
    Q_OBJECT

public:
    LabeledComboWidget(QString title, QWidget *parent = nullptr);

    QLabel *label;
    ComboNumericWidget *combo;
};

// The general configuration window: gearbox version, device description,
// the two CAN bus speeds and the driver's parameters by category. It is a
// view of a GeneralConfData: every user edit goes to the model at once, and
// the editors follow the model's changes without reporting them back, so a
// value shown from a file is never written back as an edit.
class GeneralConfWidget : public QWidget
{
    Q_OBJECT

public:
    struct ParamDesc {
        DriverParamDesc *desc = nullptr;
        QWidget *widget = nullptr;   // the editor
        QHBoxLayout *layout = nullptr; // label and editor
        int modelIndex = -1;
    };
    struct categoryLayputPair_t {
        QGroupBox *groupBox = nullptr;
        QVBoxLayout *layout = nullptr;
    };

    // `model` is not owned and must outlive the window.
    GeneralConfWidget(QWidget *parent, const IoDataItemModelIF *ioDataModel, const IoContainer *ioContainer,
                      const IoGuiDictionary *ioGuiDictionary, const PresetData *presetData,
                      GeneralConfDataDesc generations, QList<DriverParamDesc *> driverParamDescs,
                      GeneralConfData *model);

    // Both delegate to the model, which the editors follow.
    void encodeParams(google::protobuf::Message *driverMessage) const;
    void decodeParams(const google::protobuf::Message *driverMessage);
    // The bit rate of the bus whose speed widget is given; 0 for another widget.
    int getCanbusBaud(LabeledComboWidget *widget) const;

    static QMap<int, QString> canbusSpeedOptions();
    // Text after the label of a parameter whose value is never stored.
    static QString notStoredMark();

    GeneralConfData *model() const { return m_model; }
    // The editor row of a driver parameter by field name; null when none.
    const ParamDesc *paramRow(const QString &name) const;

    LabeledComboWidget *gearboxVersionWidget;
    LabeledComboWidget *canbus1SpeedWidget;
    LabeledComboWidget *canbus2SpeedWidget;
    QLineEdit *deviceDescEdit;
    // Not owned: the preset model's categories.
    QMap<PresetCategory_e, PresetCategoryConf *> presetCategoryConfs;
    QMap<PresetCategory_e, PresetCategoryWidget *> presetCategoryWidgets;
    QMap<PresetCategory_e, QList<PresetParamWidget *>> presetParamWidgets;
    QMap<DriverParamDesc::paramCategory_e, categoryLayputPair_t> categoryLayouts;
    QMap<PresetCategory_e, QVBoxLayout *> presetLayouts;
    QList<QGroupBox *> presetGroupBoxes;
    const IoDataItemModelIF *ioDataModel;
    const IoContainer *ioContainer;
    const IoGuiDictionary *ioGuiDictionary;
    const PresetData *presetData;
    QList<DriverParamDesc *> driverParamDescs;
    QList<ParamDesc> paramWidgets;
    QVBoxLayout *leftColumn;
    QVBoxLayout *middleColumn;
    QVBoxLayout *rightColumn;
    QLabel *deviceDescLabel;

signals:
    void becameHidden();

private slots:
    void createParamWidget(int selectedPreset, int type);
    void deleteParamWidgets(int selectPreset, int type);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void populate(GeneralConfDataDesc generations);
    void populatePresets();
    QWidget *createEditor(const DriverParamDesc *desc, int modelIndex);
    // Shows the model's value in the editor without reporting it as an edit.
    void showParam(int modelIndex);
    void showCanbusBaud(int bus, int baudrate);
    void showAll();

    GeneralConfData *m_model;
};
