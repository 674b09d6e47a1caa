#pragma once

#include "dictionaries/Limits.h"
#include "maps/MapTypes.h"

#include <QStyledItemDelegate>

class MapDataGuiIF;
class MapConfGuiIF;

// Cell delegate of a map table: picks the editor of a cell or an axis point
// by its value format, bounds it, writes the edit back through the table
// model as a stored value and announces it so that the view can apply it to
// the selection. A percent or 1/1024 value is edited in a StepSpinBox, which
// judges a number typed against what it showed, not the table's text. The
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
    // A cell's edit, with the value as stored, for the view to apply to the
    // selected cells.
    void cellEditingFinished(QModelIndex index, QVariant value) const;
    // A number typed that the editor could not read, in words; nothing was
    // stored.
    void inputRefused(const QString& words) const;

protected:
    // Return on a text the editor cannot read leaves the editor open.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    MapConfGuiIF* map() const;
    void setMapModelData_spinBox(QWidget* editor, const QModelIndex& index, QAbstractItemModel* model) const;

    MapDataGuiIF* mapData;
};
