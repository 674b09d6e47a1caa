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
    // The rows (columns) in sight from `first` on, in order: a pasted
    // block's lines (fields) land on them in turn.
    QList<int> shownSectionsFrom(Qt::Orientation orientation, int first) const;
    // A table cell or axis point as the user finds it: rows and columns
    // counted among those in sight, from 1.
    QString placeOf(int row, int column) const;
    // The user's number of a row (column) among those in sight, from 1; 0
    // for the axis points' row (column).
    int shownNumber(Qt::Orientation orientation, int section) const;
    // A place by the user's numbers, also one past the table's edge.
    static QString placeNamed(int rowNumber, int columnNumber);
    // The hidden rows (columns) after the last of `shown` (from `first`
    // where none is), in order: where a block's surplus would fall.
    QList<int> hiddenSectionsAfter(Qt::Orientation orientation, const QList<int>& shown, int first) const;
    // A hidden row's (column's) point as the user knows it ("gear 8").
    QString hiddenPointNamed(Qt::Orientation orientation, int section) const;
    // Pasted axis points (table indexes and texts) of one axis: taken by
    // the rules of a typed axis point, all of them or, where they would put
    // the axis out of order, none. The places not taken and why go to
    // `notTaken`.
    struct PastedPoint {
        int row;
        int column;
        QString field;
    };
    void pasteAxisPoints(Qt::Orientation orientation, const QList<PastedPoint>& pasted,
                         QList<QPair<QString, QString>>* notTaken);
    void toggleMarks(int mark);
    void showContextMenu(const QModelIndex& noted);
    // Axis points are addressed by index in live writes: no insert or delete
    // while live tuning is on.
    static bool axesLocked();

    MapDataGuiIF* mapData;
    bool mouseButtonHeld = false;
    bool liveReadActive = false;
};
