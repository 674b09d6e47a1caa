#pragma once

// The table model of one IO type: one row per IO of the type, one column per
// property the catalogue describes ("Pin" for pin-bound types, "Alias", then
// the type's fields). Types the user adds freely get a last "+" row that adds
// an IO and a last "Del" column that removes one. Edits go into the IO; while
// live tuning is on, a check box's new state also goes to the GCU.
//
// Given the model's rules (setRules), a table offers only edits those rules
// keep: a splitter's "Outputs" are the outputs that hold its function, so a
// tick there gives the output that function (taking it from another) and an
// untick takes it away; splitters come and go with the functions and CAN
// preset inputs with the chosen devices, so neither is added or deleted here.

#include "io/IoTypes.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QPair>

class DriverOutputContainer;
class Io;
class IoContainer;
class IoTypeGuiDesc;
class PresetData;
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
    // The rules behind the tables: the outputs' functions and their
    // splitters, and the chosen CAN devices. Either may be null.
    void setRules(DriverOutputContainer *driverOutputs, const PresetData *presets);
    // Why the "+" row adds no IO to this table; empty when it adds one.
    QString whyNotAdded() const;
    // Why the IO is not deleted; empty when it may be.
    QString whyNotRemoved(io_id id) const;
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

signals:
    // An edit was refused, or did more than its cell shows (an output taken
    // from another function): what the table's window tells the user.
    void told(const QString &title, const QString &text);

protected slots:
    void beginConfigClear();
    void endConfigClear();

public:
    // Columns of the IO's fields ("Del" follows them where rows are added).
    int propertyCount() const;
    bool isSplitterTable() const;

private:
    bool isCanPresetInputTable() const;
    // Whether the IO is the one made for a pin of the gearbox (made again at
    // the next opening when no IO of its type holds that pin), and whether
    // the cell is the pin of such an IO.
    bool holdsPhysicalPin(io_id id) const;
    bool isPhysicalPinCell(const QModelIndex &index) const;
    // A splitter's "Outputs" edited: the outputs ticked get its function,
    // those unticked lose it.
    bool setSplitterOutputs(const QModelIndex &index, Io *splitter, const QList<QVariant> &ticked);
    QString functionLabel(int function) const;

    DriverOutputContainer *driverOutputs = nullptr;
    const PresetData *presets = nullptr;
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
