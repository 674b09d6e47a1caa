#pragma once

#include "io/IoContainer.h"

#include <QAbstractTableModel>

class IoContainerExtender;

// Read-only table of every IO of the container with its io_id, keys, pin,
// type, alias and driver functions: the model of the "GCU IO Summary" window.
// It holds no state; every cell is read from the container when asked.
class IoSummaryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit IoSummaryModel(IoContainerExtender *container);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    friend class IoContainerExtender;
    QVariant display(int row, int column) const;

    IoContainerExtender *container;
};

// The IO container the application creates. Every registration, removal and
// clear resets the summary model once, with the container's own signals
// emitted inside the reset.
class IoContainerExtender : public IoContainer
{
public:
    IoContainerExtender(DriverIoFunctionDictionary const *driverIoFunctionDictionary,
                        IoDictionary const *ioDictionary, QObject *parent = nullptr);

    QAbstractItemModel *model() const;

    void removeIo(io_id id) override;
    io_id registerNewIo(Io *io) override;
    io_id registerLoadedIo(Io *io, int storedId, int channel, int canObjectId) override;
    void clearAll() override;

private:
    IoSummaryModel *summary;
};
