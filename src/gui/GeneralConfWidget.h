#pragma once

#include "dictionaries/GearboxDescriptor.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace google { namespace protobuf { class Message; } }

class ComboNumericWidget;
class DriverParamDesc;
class IoContainer;
class IoDataItemModelIF;
class IoGuiDictionary;
class PresetData;
class QLabel;
class QLineEdit;

// A bold title above a numeric combo.
class LabeledComboWidget : public QWidget
{
    Q_OBJECT

public:
    LabeledComboWidget(QString title, QWidget *parent = nullptr);

    QLabel *label;
    ComboNumericWidget *combo;
};

// Stand-in for the general configuration window: the gearbox generation, the
// device description and the two CAN bus speeds, which the application core
// reads and sets. Driver parameters have no editors yet; the values of a
// decoded configuration are kept and written back unchanged, so nothing is
// lost between a download and the next upload.
class GeneralConfWidget : public QWidget
{
    Q_OBJECT

public:
    GeneralConfWidget(QWidget *parent, const IoDataItemModelIF *ioDataModel, const IoContainer *ioContainer,
                      const IoGuiDictionary *ioGuiDictionary, const PresetData *presetData,
                      GeneralConfDataDesc generations, QList<DriverParamDesc *> driverParamDescs);

    void encodeParams(google::protobuf::Message *driverMessage) const;
    void decodeParams(const google::protobuf::Message *driverMessage);
    int getCanbusBaud(LabeledComboWidget *widget) const;

    static QMap<int, QString> canbusSpeedOptions();

    LabeledComboWidget *gearboxVersionWidget;
    LabeledComboWidget *canbus1SpeedWidget;
    LabeledComboWidget *canbus2SpeedWidget;
    QLineEdit *deviceDescEdit;
    QLabel *deviceDescLabel;
    const IoDataItemModelIF *ioDataModel;
    const IoContainer *ioContainer;
    const IoGuiDictionary *ioGuiDictionary;
    const PresetData *presetData;
    QList<DriverParamDesc *> driverParamDescs;

signals:
    void becameHidden();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QMap<QString, QVariant> m_paramValues;
};
