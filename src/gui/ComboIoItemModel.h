#pragma once

// A list of the IOs of some IO types for a combo box, in step with the
// grouped IO view: "[Not selected]" (io_id 0) first, then the IOs of each
// listed type in ascending io_id, each row carrying its io_id under
// Qt::UserRole and banded by type.

#include "io/IoTypes.h"

#include <QAbstractListModel>
#include <QList>

class IoDataItemModelIF;
class IoGuiDictionary;

class ComboIoItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    ComboIoItemModel(QList<int> ioTypes, const IoGuiDictionary *ioGuiDictionary, const IoDataItemModelIF *ioData,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const IoDataItemModelIF *ioDataModel;
    const IoGuiDictionary *ioGuiDictionary;
    QList<int> ioTypes;

private slots:
    void rowInsertBegin(ioTypeId_t typeId, int ioDataRow);
    void rowInsertEnd(ioTypeId_t typeId);
    void rowRemoveBegin(ioTypeId_t typeId, int ioDataRow);
    void rowRemoveEnd(ioTypeId_t typeId);
    void rowChanged(ioTypeId_t typeId, int ioDataRow);

private:
    int idxFromIoData(ioTypeId_t typeId, int ioDataRow) const;
};
