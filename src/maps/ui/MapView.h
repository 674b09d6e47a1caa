#pragma once

#include "maps/MapTypes.h"

#include <QTableView>

class MapConfGuiIF;
class MapDataGuiIF;
class MapModel;
class QAction;

// The table in which the user tunes one map: Qt's table behaviour plus the
// tuning keys (step, limits, zero, marks), adding and deleting axis points,
// block copy and paste as tab-separated text, applying one edit to the whole
// selection, and the GCU's live reading of the map.
class MapView : public QTableView
{
    Q_OBJECT

public:
    MapView(int mapId, MapDataGuiIF* mapData, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    void setModel(QAbstractItemModel* model) override;
    int sizeHintForRow(int row) const override;
    int sizeHintForColumn(int column) const override;

    void addRowOrCol(Qt::Orientation orientation);
    void increaseSelectionData(int increaseBy);
    void setSelectionData(QVariant data);
    void copyToClipboard();
    void pasteFromClipboard();
    void requestStartLiveReadValues();
    void requestStopLiveReadValues();

    bool isLiveReadActive() const { return liveReadActive; }

    const int mapId;
    QAction* addRowAction;
    QAction* addColumnAction;
    QAction* deleteRowAction;
    QAction* deleteColumnAction;
    QAction* liveReadAction;

signals:
    // Values of a paste that were not taken, and why.
    void inputRefused(const QString& words);

public slots:
    void cellEditingFinished(QModelIndex index, QVariant value);
    void resizeAll();
    // Widens the columns of changed cells whose values no longer fit.
    void widenToContents(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void selectAll() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MapConfGuiIF* map() const;
    MapModel* mapModel() const;
    // The width the cells of `column` from `firstRow` to `lastRow` take,
    // whether they are in sight or not.
    int widthOfRows(int column, int firstRow, int lastRow) const;
    void setSelectionRaw(int raw);
    void toggleMarks(int mark);
    void showContextMenu(const QModelIndex& noted);
    // Axis points are addressed by index in live writes: no insert or delete
    // while live tuning is on.
    static bool axesLocked();

    MapDataGuiIF* mapData;
    bool mouseButtonHeld = false;
    bool liveReadActive = false;
};
