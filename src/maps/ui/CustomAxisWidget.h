#pragma once

#include "maps/MapTypes.h"

#include <QMap>
#include <QString>
#include <QWidget>

class ComboIoItemModel;
class ComboIoWidget;
class ComboNumericWidget;
class IoDataItemModelIF;
class IoGuiDictionary;
class MapDataGuiIF;

// Under a map whose axes may be redefined: per axis, what it stands for and,
// for a custom axis, which input feeds it. It reads the map only when the
// dock area reports a loaded or changed axis; a choice goes to the map, whose
// callbacks come back here. The input pickers follow the IOs as they are
// created and removed: an input removed while it feeds an axis leaves the
// picker on "[Not selected]" and the axis without an input.
class CustomAxisWidget : public QWidget
{
    Q_OBJECT

public:
    CustomAxisWidget(int mapId, MapDataGuiIF* mapData, const IoDataItemModelIF* ioModel, bool enabled,
                     const IoGuiDictionary* ioGuiDictionary, QWidget* parent = nullptr);

    // Axis type code -> text: "Default", then the dictionary's axes.
    static QMap<int, QString> axisTypeOptions(const MapDataGuiIF* mapData);

    ComboNumericWidget* xTypeCombo;
    ComboIoWidget* xIoCombo;
    ComboIoItemModel* xIoModel;
    ComboNumericWidget* yTypeCombo;
    ComboIoWidget* yIoCombo;
    ComboIoItemModel* yIoModel;

public slots:
    void axisXTypeLoaded(QString type);
    void axisYTypeLoaded(QString type);
    void axisXIoLoaded();
    void axisYIoLoaded();

private slots:
    void axisXIoSelected(int idx);
    void axisYIoSelected(int idx);
    void axisXTypeSelected(int type);
    void axisYTypeSelected(int type);

private:
    void typeSelected(Qt::Orientation orientation, int type);
    void typeLoaded(Qt::Orientation orientation, const QString& type);
    void ioSelected(Qt::Orientation orientation, int idx);
    void ioLoaded(Qt::Orientation orientation);

    MapDataGuiIF* mapData;
    const map_id mapId;
};
