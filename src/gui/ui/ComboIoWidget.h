#pragma once

#include "io/IoTypes.h"

#include <QComboBox>

class ComboIoItemModel;

// A combo over a ComboIoItemModel that picks one IO by io_id. Whether it
// takes the wheel is the wheel guard's to say (FieldWheelGuard). When the IO it shows is removed it
// falls back to "[Not selected]" and tells its owner through activated(0),
// as if the user had chosen no IO, so that no owner keeps a removed IO.
class ComboIoWidget : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboIoWidget(QWidget *parent = nullptr);

    void setComboIoItemModel(ComboIoItemModel *model);
    // io_id of the current row; 0 for "[Not selected]".
    io_id getId() const;


public slots:
    void setToId(io_id targetId);

private slots:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int row, int last);
};
