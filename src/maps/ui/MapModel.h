#pragma once

#include "dictionaries/Limits.h"
#include "dictionaries/MapDesc.h"
#include "maps/MapTypes.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QMap>
#include <QPair>

class MapConfGuiIF;
class MapDataGuiIF;

// One calibration map as a table: the X axis points across row 0, the Y axis
// points down column 0, the cells in between. It owns no map data: every
// call looks the map up again by id, so a map that has gone reads as an
// empty table and refuses every write.
class MapModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles {
        MapMarkRole = Qt::UserRole,  // a cell's mark, 0 to 3
        MapLastUsedRole,             // the cell the GCU last used
        MapRefusedRole,              // a live write of the cell was just refused
        MapStoredRole,               // a cell's or axis point's value as stored (int), read and written
    };

    MapModel(int mapId, MapDataGuiIF* mapData);
    ~MapModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the row height, for Qt's own (hidden) headers: rows stay at the
    // table's row height whatever the font.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    limits_i getXlimitsForCol(int ix) const;
    limits_i getYlimitsForRow(int iy) const;
    limits_i getZLimits() const;
    void insertNewCol(int x);
    void insertNewRow(int y);
    // Take a table column (row), not an axis index.
    void deleteCol(int column);
    void deleteRow(int row);

    // The dock area brackets the map's structural changes with these.
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endResetModel;

    void setLiveTuningEnabled(bool on);
    bool isLiveTuningEnabled() const { return liveTuningEnabled; }
    QModelIndex lastUsedIndex() const;

    // Marks a cell (axis indexes) whose live write the GCU refused, for a
    // moment: its background stands out and its tooltip says so.
    void markRefused(int ix, int iy);
    bool isMarkedRefused(int ix, int iy) const { return refusedCells.contains(qMakePair(ix, iy)); }
    // A raw value as the table shows it in this map's cells.
    QString cellText(int raw) const;

    // Green (low) to red (high) over the limits; values outside saturate.
    static QColor valueColour(int z, limits_i limits);
    static bool isDoubleFormat(const QString& format);
    static bool isComboFormat(const QString& format);

    // Raw value from an edit value (a number or text in the form the table
    // shows; for combo formats also one of the options' labels). False when
    // it is neither. A percent or 1/1024 number becomes the nearest step:
    // which value an editor showed is the editor's to judge (StepSpinBox).
    static bool toRaw(const QVariant& value, const QString& format, const QMap<int, QString>& options, int* raw);

    const int mapId;

public slots:
    void cellChanged(int ix, int iy);
    void highlight(int ix, int iy);

private:
    MapConfGuiIF* map() const;
    QVariant axisData(const MapConfGuiIF* map, int row, int column, int role) const;
    QVariant cellData(const MapConfGuiIF* map, int ix, int iy, int role) const;
    void emitCellChanged(int row, int column);
    bool writeRaw(MapConfGuiIF* map, int row, int column, int raw);

    MapDataGuiIF* mapData;
    bool liveTuningEnabled = false;
    int lastUsedRow = -1;
    int lastUsedColumn = -1;
    // Refused cells and the number of marks each still waits to lose.
    QMap<QPair<int, int>, int> refusedCells;
    QMetaObject::Connection trackerConnection;
};
