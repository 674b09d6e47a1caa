#pragma once

#include "dictionaries/Limits.h"
#include "maps/MapTypes.h"

#include <QStyledItemDelegate>

class MapDataGuiIF;
class MapConfGuiIF;

// Cell delegate of a map table: picks the editor of a cell or an axis point
// by its value format, bounds it, writes the edit back through the table
// model and announces it so that the view can apply it to the selection. The
// map counts as being edited while an editor is open, which holds the frame
// of the GCU's last used cell still. Paints the mark and last-used frames.
class MapDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    MapDelegate(int mapId, MapDataGuiIF* mapData);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    static QWidget* generateSpinBox(QWidget* parent, limits_i limits, const QString& fieldType);

    const int mapId;

signals:
    void cellEditingFinished(QModelIndex index, QVariant value) const;

private:
    MapConfGuiIF* map() const;
    void setMapModelData_spinBox(QWidget* editor, const QModelIndex& index, bool isDouble,
                                 QAbstractItemModel* model) const;

    MapDataGuiIF* mapData;
};
