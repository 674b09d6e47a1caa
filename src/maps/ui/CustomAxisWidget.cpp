/*
 * Lets the user pick an axis type for the X and Y axis of one map and, for a custom axis, its
 * input. Choices made in the combos arrive as an option code or a row, are translated into an id
 * and written to the map; the loaded slots go the other way and bring the combos in line with the
 * model. Horizontal stands for X and vertical for Y throughout. Handlers that need the map look it
 * up by id each time and do nothing when it is absent.
 */
#include "maps/ui/CustomAxisWidget.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/MapDesc.h"
#include "gui/ComboIoItemModel.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "io/IoDictionary.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"

#include <QHBoxLayout>
#include <QLabel>

QMap<int, QString> CustomAxisWidget::axisTypeOptions(const MapDataGuiIF* mapData)
{
    QMap<int, QString> options;
    // Goes in first because inserting into a QMap replaces an existing key: an axis type with code
    // 0 and a descriptor would put its own label here.
    options.insert(0, QStringLiteral("Default"));
    const AxesDictionary* axes = mapData ? mapData->getAxesDictionary() : nullptr;
    if (!axes)
        return options;
    const QMap<QString, const AxisDescriptor*> descriptors = axes->axes();
    for (auto it = axes->axisTypes.constBegin(); it != axes->axisTypes.constEnd(); ++it) {
        const AxisDescriptor* axis = descriptors.value(it.key(), nullptr);
        // An axis type without a descriptor has no label to show, so it is not offered.
        if (axis)
            options.insert(it.value(), axis->axisLabel);
    }
    return options;
}

CustomAxisWidget::CustomAxisWidget(int id, MapDataGuiIF* data, const IoDataItemModelIF* ioModel, bool enabled,
                                   const IoGuiDictionary* ioGuiDictionary, QWidget* parent)
    : QWidget(parent)
    , mapData(data)
    , mapId(id)
{
    const QMap<int, QString> options = axisTypeOptions(mapData);
    const QList<int> inputTypes = IoDictionary::getSelectableInputTypeList();
    xTypeCombo = new ComboNumericWidget(options, this);
    xIoCombo = new ComboIoWidget(this);
    xIoModel = new ComboIoItemModel(inputTypes, ioGuiDictionary, ioModel, this);
    xIoCombo->setComboIoItemModel(xIoModel);
    yTypeCombo = new ComboNumericWidget(options, this);
    yIoCombo = new ComboIoWidget(this);
    yIoModel = new ComboIoItemModel(inputTypes, ioGuiDictionary, ioModel, this);
    yIoCombo->setComboIoItemModel(yIoModel);
    // activated(int) also comes from a picker whose input was removed
    // (row 0): the axis then loses its input too.
    connect(xIoCombo, QOverload<int>::of(&QComboBox::activated), this, &CustomAxisWidget::axisXIoSelected);
    connect(yIoCombo, QOverload<int>::of(&QComboBox::activated), this, &CustomAxisWidget::axisYIoSelected);

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    auto* xRow = new QHBoxLayout();
    xRow->setContentsMargins(0, 0, 0, 0);
    auto* xLabel = new QLabel(QStringLiteral("Axis X:"), this);
    xLabel->setAlignment(Qt::AlignLeft);
    xLabel->setSizePolicy(QSizePolicy::Minimum, xLabel->sizePolicy().verticalPolicy());
    xRow->addWidget(xLabel, 1);
    xRow->addWidget(xTypeCombo, 4);
    xRow->addWidget(xIoCombo, 4);
    auto* yRow = new QHBoxLayout();
    yRow->setContentsMargins(0, 0, 0, 0);
    yRow->addWidget(new QLabel(QStringLiteral("Axis Y:"), this), 1);
    yRow->addWidget(yTypeCombo, 4);
    yRow->addWidget(yIoCombo, 4);
    main->addLayout(xRow);
    main->addLayout(yRow);
    // Both pickers start hidden; typeSelected and typeLoaded show one only while its axis type is
    // the custom one.
    xIoCombo->hide();
    yIoCombo->hide();

    connect(xTypeCombo, &ComboNumericWidget::currentOptionChanged, this, &CustomAxisWidget::axisXTypeSelected);
    connect(yTypeCombo, &ComboNumericWidget::currentOptionChanged, this, &CustomAxisWidget::axisYTypeSelected);

    if (!enabled) {
        xTypeCombo->setEnabled(false);
        yTypeCombo->setEnabled(false);
        xIoCombo->setEnabled(false);
        yIoCombo->setEnabled(false);
    }
}

// Searches axisTypes backwards, from code to id, and takes the first match: if an entry maps an id
// to 2, choosing option 2 sends that id.
void CustomAxisWidget::typeSelected(Qt::Orientation orientation, int type)
{
    MapConfGuiIF* map = mapData ? mapData->map(mapId) : nullptr;
    if (!map)
        return;
    QString axisId;
    if (const AxesDictionary* axes = mapData->getAxesDictionary()) {
        for (auto it = axes->axisTypes.constBegin(); it != axes->axisTypes.constEnd(); ++it) {
            if (it.value() == type) {
                axisId = it.key();
                break;
            }
        }
    }
    // Called even when no entry has the chosen code, in which case the map receives an empty id.
    // The picker's visibility follows the id sent, not the map's reaction to it.
    map->setAxisType(orientation, axisId);
    (orientation == Qt::Horizontal ? xIoCombo : yIoCombo)->setVisible(axisId == MapCodes::AXIS_CUSTOM);
}

void CustomAxisWidget::typeLoaded(Qt::Orientation orientation, const QString& type)
{
    const AxesDictionary* axes = mapData ? mapData->getAxesDictionary() : nullptr;
    // An unknown type, or a missing dictionary, falls back to code 0, the key of the Default
    // option.
    const int code = axes ? axes->axisTypes.value(type, 0) : 0;
    (orientation == Qt::Horizontal ? xTypeCombo : yTypeCombo)->setSelectedNumericValue(code);
    (orientation == Qt::Horizontal ? xIoCombo : yIoCombo)->setVisible(type == MapCodes::AXIS_CUSTOM);
}

void CustomAxisWidget::ioSelected(Qt::Orientation orientation, int idx)
{
    MapConfGuiIF* map = mapData ? mapData->map(mapId) : nullptr;
    if (!map)
        return;
    const ComboIoItemModel* ioModel = orientation == Qt::Horizontal ? xIoModel : yIoModel;
    // The row is only a position in this axis's own model; the input id is stored under
    // Qt::UserRole. If row 3 holds id 42, the map gets 42.
    map->setAxisIo(orientation, ioModel->data(ioModel->index(idx), Qt::UserRole).toInt());
}

// The notification carries no id, so the map must already hold the loaded input when this runs.
void CustomAxisWidget::ioLoaded(Qt::Orientation orientation)
{
    MapConfGuiIF* map = mapData ? mapData->map(mapId) : nullptr;
    if (!map)
        return;
    (orientation == Qt::Horizontal ? xIoCombo : yIoCombo)->setToId(map->getAxisIo(orientation));
}

// The combo signals carry just a number, so a separate slot per axis supplies the orientation.
void CustomAxisWidget::axisXTypeSelected(int type) { typeSelected(Qt::Horizontal, type); }
void CustomAxisWidget::axisYTypeSelected(int type) { typeSelected(Qt::Vertical, type); }
void CustomAxisWidget::axisXTypeLoaded(QString type) { typeLoaded(Qt::Horizontal, type); }
void CustomAxisWidget::axisYTypeLoaded(QString type) { typeLoaded(Qt::Vertical, type); }
void CustomAxisWidget::axisXIoSelected(int idx) { ioSelected(Qt::Horizontal, idx); }
void CustomAxisWidget::axisYIoSelected(int idx) { ioSelected(Qt::Vertical, idx); }
void CustomAxisWidget::axisXIoLoaded() { ioLoaded(Qt::Horizontal); }
void CustomAxisWidget::axisYIoLoaded() { ioLoaded(Qt::Vertical); }
