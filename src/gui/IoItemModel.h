#pragma once

// The table model of one IO type: one row per IO of the type, one column per
// property the catalogue describes ("Pin" for pin-bound types, "Alias", then
// the type's fields). Types the user adds freely get a last "+" row that adds
// an IO and a last "Del" column that removes one. Edits go into the IO; while
// live tuning is on, a check box's new state also goes to the GCU.

#include "io/IoTypes.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QPair>

class IoContainer;
class IoTypeGuiDesc;
struct IoPropertyDesc;

class IoItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // requestTarget: receives live tuning requests (the GCU link); may be null.
    IoItemModel(IoContainer *container, const IoTypeGuiDesc *guiDesc, QObject *requestTarget);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    virtual int getColWidth(int column) const;

    void createRowForIo(io_id id);
    void removeRowForIo(io_id id);

    QString getVariantListDisplayValue(field_type_e kind, QVariant value) const;
    QString getIntMapDisplayValue(QVariant value) const;

    // Whether the table has the "+" row and the "Del" column.
    bool isFreelyAdded() const;
    // The column's description; null outside the property columns.
    const IoPropertyDesc *property(int column) const;
    // The io_id shown in a row; 0 for the "+" row and rows past the end.
    io_id ioIdAt(int row) const;
    // Notes a live change of an IO's field that was sent to the GCU and
    // stored in the IO: `before` is what the field held just before it. The
    // GCU answers the changes of a field in the order they were sent.
    void noteLiveWrite(io_id id, int column, const QVariant &before);
    // The GCU took the oldest unanswered change of the field.
    void liveWriteAccepted(io_id id, int column);
    // Marks an IO's field whose live change the GCU refused, for a moment.
    // Once every change of the field is answered, the field shows what the
    // GCU holds.
    void markRefused(io_id id, int column);

    IoContainer *container;
    const IoTypeGuiDesc *guiDesc;
    QList<io_id> rows;
    QObject *requestTarget;

protected slots:
    void beginConfigClear();
    void endConfigClear();

private:
    int propertyCount() const;
    void emitFieldChanged(io_id id, int column);

    // Refused fields (io_id, column) and the number of marks each still
    // waits to lose.
    QMap<QPair<io_id, int>, int> refusedFields;
    // Live changes of a field (io_id, column) the GCU has not answered yet,
    // oldest first, and the value the GCU holds as far as the answers tell.
    struct LiveWrites {
        QVariant held;
        QList<QVariant> sent;
    };
    QMap<QPair<io_id, int>, LiveWrites> liveWrites;
    // One answer settles the oldest change of the field; with the last one
    // answered the field shows what the GCU holds.
    void settleLiveWrite(io_id id, int column, bool accepted);
    // Live tuning went off: no answer settles the unanswered changes any more.
    void dropLiveWrites();
};
