#pragma once

#include "maps/MapConfGuiIF.h"
#include "maps/MapTunerQueue.h"
#include "maps/MapTypes.h"

#include <QList>
#include <QVector>

namespace google { namespace protobuf { class Message; } }

class AxesDictionary;
class IoContainer;
class Map;
class Map3D;
class MapDataWidgetIF;

// One calibration map of the loaded configuration: X points, Y points and one
// cell per (X index, Y index), bounded by its description's limits. Changes
// are announced to the map dock area by direct calls.
class MapConf : public MapConfGuiIF
{
    Q_OBJECT

public:
    struct cell_t
    {
        int value = 0;
        int mark = 0;
        int unused = 0;
    };

    MapConf(map_id mapId, const MapDesc* desc, MapDataWidgetIF* widget, const IoContainer* ioContainer,
            QObject* commService, const AxesDictionary* axes, QObject* parent = nullptr);
    ~MapConf() override;

    // MapConfGuiIF
    int getZ(int i, int j) const override;
    int getReady(int i, int j) const override;
    int getX(int i) const override;
    int getY(int j) const override;
    void setReady(int i, int j, int mark) override;
    void setZ(int i, int j, int value) override;
    void setX(int i, int value) override;
    void setY(int j, int value) override;
    void requestStartLiveReadValues() const override;
    void requestStopLiveReadValues() const override;
    int getXCount() const override;
    int getYCount() const override;
    limits_i getXLimits(int i) const override;
    limits_i getYLimits(int j) const override;
    void requestNewX(int value) override;
    void requestNewY(int value) override;
    void requestDeleteX(int i) override;
    void requestDeleteY(int j) override;
    const AxisDescriptor* getAxisX() const override;
    const AxisDescriptor* getAxisY() const override;
    void setAxisType(Qt::Orientation orientation, QString axisId) override;
    int getAxisIo(Qt::Orientation orientation) const override;
    void setAxisIo(Qt::Orientation orientation, int ioId) override;
    const MapDesc* desc() const override;
    void setBeingEdited(bool editing) override;
    bool getBeingEdited() const override;

    // Used by the map model.
    // `storedIn` names where the map was stored, for the words of the load
    // note ("the file", "the GCU's configuration").
    void loadFromProtobufMsg(const google::protobuf::Message* driverMsg, const Map3D& map3d,
                             const QString& storedIn = QStringLiteral("the file"));
    // What the last loadFromProtobufMsg changed of the stored map, in words
    // for the user (the points refitted to the description, the values set
    // to a limit, dropped or filled in); empty when it took the map as
    // stored.
    const QString& loadNote() const { return m_loadNote; }
    void serialize(google::protobuf::Message* driverMsg, Map* map) const;
    void loadValues(const int* x, int nx, const int* y, int ny, const int* values, int nvalues);
    void loadZ(int i, int j, int value);
    void clearData();
    void valuesToIndexes(int x, int y, int* i, int* j);
    void mapTunerModifyCell(int i, int j);
    void mapTunerRefusedCell(int i, int j, int result);

    int getNewIdx(const QList<int>& points, int value) const;
    int getNearestValueIdx(const QList<int>& points, int value) const;
    void fixNonEditableAxis(Qt::Orientation orientation);
    void initializeData(QList<int> x, QList<int> y);
    void setAxisAtDefault(Qt::Orientation orientation);
    void loadAxisX(QString axisId);
    void loadAxisY(QString axisId);
    void loadAxisXInput(int inputId);
    void loadAxisYInput(int inputId);
    int getAxisXInputId() const;
    int getAxisYInputId() const;
    void commitZChange(int i, int j, int value);

    map_id mapId() const { return m_mapId; }
    bool liveTuningEnabled() const { return m_liveTuning; }
    const MapTunerQueue& tunerQueue() const { return m_queue; }

public slots:
    void setLiveTuningEnabled(bool on);

private:
    bool validCell(int i, int j) const;
    int clampZ(int value) const;
    limits_i ownAxisLimits(Qt::Orientation orientation) const;
    limits_i editLimits(const QList<int>& points, int index, limits_i axisLimits) const;
    void insertPoint(Qt::Orientation orientation, int value);
    void deletePoint(Qt::Orientation orientation, int index);
    void loadAxisInput(Qt::Orientation orientation, int inputId);
    int axisInputStoredId(Qt::Orientation orientation, const char* where) const;
    void readCustomAxes(const google::protobuf::Message* driverMsg);
    // `originX` (`originY`): for each point now, its position among the
    // stored points, -1 for a point the refit added.
    QString changesFrom(const Map3D& stored, const QList<int>& originX, const QList<int>& originY,
                        const QString& storedIn) const;
    // The refit of a non-editable axis, each deletion and insertion also
    // made in `origin` (may be null).
    void fixNonEditableAxis(Qt::Orientation orientation, QList<int>* origin);
    void beginReset();
    void endReset();

    const MapDesc* m_desc;
    map_id m_mapId;
    // Outer: X index, inner: Y index. Each column's cells lie together: a
    // configuration holds tens of thousands of cells, all read on every
    // open, save and send.
    QVector<QVector<cell_t>> m_cells;
    MapTunerQueue m_queue;
    QString m_label;
    QList<int> m_x;
    QList<int> m_y;
    bool m_liveTuning = false;
    QObject* m_commService;
    MapDataWidgetIF* m_widget;
    const IoContainer* m_ioContainer;
    const AxisDescriptor* m_axisX;
    int m_axisXInput = 0;
    const AxisDescriptor* m_axisY;
    int m_axisYInput = 0;
    const AxesDictionary* m_axes;
    bool m_beingEdited = false;
    QString m_loadNote;
};

// Plain values: a column is filled and copied as a block.
Q_DECLARE_TYPEINFO(MapConf::cell_t, Q_PRIMITIVE_TYPE);

// Read once per cell whenever a map is encoded: kept where they inline.
inline bool MapConf::validCell(int i, int j) const
{
    return i >= 0 && i < m_cells.size() && j >= 0 && j < m_cells.at(i).size();
}

inline int MapConf::getZ(int i, int j) const
{
    return validCell(i, j) ? m_cells.at(i).at(j).value : 0;
}
