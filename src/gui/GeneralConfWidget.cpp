/*
 * Builds the window for the gearbox version, device description and two CAN bus speeds, and
 * carries driver parameter values from one configuration to the next. decodeParams fills
 * m_paramValues from a driver message, and encodeParams later writes the same map into another
 * message. The map starts empty, so an encode before the first decode writes nothing.
 */
#include "gui/GeneralConfWidget.h"

#include "dictionaries/DriverParamDesc.h"
#include "gui/ComboNumericWidget.h"
#include "io/HF.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <google/protobuf/message.h>

// The title is escaped because the label renders rich text: a less-than sign in it would otherwise
// start a tag.
LabeledComboWidget::LabeledComboWidget(QString title, QWidget *parent)
    : QWidget(parent)
{
    combo = new ComboNumericWidget(QMap<int, QString>(), this);
    label = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), this);
    label->setTextFormat(Qt::RichText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(combo);
}

// Keys are bit rates and values their labels, so 250000 reads 250k. QMap sorts by key: iteration
// starts at 125000 whatever the order written here.
QMap<int, QString> GeneralConfWidget::canbusSpeedOptions()
{
    return {{1000000, QStringLiteral("1M")}, {800000, QStringLiteral("800k")},
            {750000, QStringLiteral("750k")}, {615000, QStringLiteral("615k")},
            {500000, QStringLiteral("500k")}, {250000, QStringLiteral("250k")},
            {125000, QStringLiteral("125k")}};
}

GeneralConfWidget::GeneralConfWidget(QWidget *parent, const IoDataItemModelIF *ioModel,
                                     const IoContainer *container, const IoGuiDictionary *guiDictionary,
                                     const PresetData *presets, GeneralConfDataDesc generations,
                                     QList<DriverParamDesc *> paramDescs)
    : QWidget(parent, Qt::Window),
      ioDataModel(ioModel),
      ioContainer(container),
      ioGuiDictionary(guiDictionary),
      presetData(presets),
      driverParamDescs(paramDescs)
{
    setWindowIcon(QIcon(QStringLiteral(":/Images/DAZ_window_icon.png")));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("General configuration"));

    gearboxVersionWidget = new LabeledComboWidget(QStringLiteral("Gearbox version"), this);
    gearboxVersionWidget->combo->setMinimumHeight(25);
    deviceDescLabel = new QLabel(QStringLiteral("Device description"), this);
    deviceDescEdit = new QLineEdit(this);
    // A string-based connection is resolved at run time: a parent without a
    // setDeviceDescStatusBar(QString) slot still compiles, and Qt only logs a warning.
    if (parent)
        connect(deviceDescEdit, SIGNAL(textChanged(QString)), parent, SLOT(setDeviceDescStatusBar(QString)));
    canbus1SpeedWidget = new LabeledComboWidget(QStringLiteral("CAN bus 1 speed"), this);
    canbus2SpeedWidget = new LabeledComboWidget(QStringLiteral("CAN bus 2 speed"), this);
    for (auto *w : {canbus1SpeedWidget, canbus2SpeedWidget}) {
        w->combo->setOptions(canbusSpeedOptions());
        w->combo->setMinimumHeight(25);
    }

    // The keys of the generations map become the combo's numeric values, and only the names are
    // shown.
    QMap<int, QString> generationOptions;
    for (auto it = generations.generations.constBegin(); it != generations.generations.constEnd(); ++it)
        generationOptions.insert(it.key(), it->name);
    gearboxVersionWidget->combo->setOptions(generationOptions);

    auto *left = new QVBoxLayout();
    left->addWidget(gearboxVersionWidget);
    left->addWidget(deviceDescLabel);
    left->addWidget(deviceDescEdit);
    auto *middle = new QVBoxLayout();
    middle->addWidget(canbus1SpeedWidget);
    middle->addWidget(canbus2SpeedWidget);
    // Constructed on this, so it becomes the window's layout and takes over the two column layouts
    // added to it.
    auto *columns = new QHBoxLayout(this);
    columns->addLayout(left, 33);
    columns->addLayout(middle, 34);
    left->setAlignment(Qt::AlignTop);
    middle->setAlignment(Qt::AlignTop);
}

// Touches only fields whose names decodeParams stored; the message's other fields stay as the
// caller set them.
void GeneralConfWidget::encodeParams(google::protobuf::Message *driverMessage) const
{
    if (!driverMessage)
        return;
    for (auto it = m_paramValues.constBegin(); it != m_paramValues.constEnd(); ++it)
        HF::writeToField(driverMessage, it.key(), it.value());
}

void GeneralConfWidget::decodeParams(const google::protobuf::Message *driverMessage)
{
    // Cleared before the null check, so decoding a null message forgets the earlier configuration
    // instead of letting its values reach the next encode.
    m_paramValues.clear();
    if (!driverMessage)
        return;
    for (const DriverParamDesc *desc : driverParamDescs) {
        if (!desc)
            continue;
        // An invalid QVariant means no value was read: the name is left out of the map, and
        // encodeParams will not write that field.
        const QVariant value = HF::readFromField(driverMessage, desc->name);
        if (value.isValid())
            m_paramValues.insert(desc->name, value);
    }
}

// A null widget gives 0, which is not among the keys of canbusSpeedOptions.
int GeneralConfWidget::getCanbusBaud(LabeledComboWidget *widget) const
{
    return widget ? widget->combo->numericValue : 0;
}

void GeneralConfWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit becameHidden();
}
