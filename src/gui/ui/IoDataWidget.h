#pragma once

// The editor of inputs and outputs: one table per IO type, stacked top to
// bottom under the type's title. Types the user adds freely get a "+" row
// that adds an IO and a "Del" column (or a right click) that removes one
// after a question. A shown table moves to the top of the panel; a hidden
// one leaves no gap.

#include "io/IoTypes.h"

#include <QMap>
#include <QTableView>
#include <QWidget>

class ComboIoFactory;
class ConfDelegate;
class DriverOutputContainer;
class PresetData;
class IoContainer;
class IoData;
class Io;
class IoGuiDictionary;
class IoItemModel;
class IoTypeGuiDesc;
class QBoxLayout;
class QHeaderView;
class QLabel;

class IoView : public QTableView
{
    Q_OBJECT
public:
    explicit IoView(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

signals:
    void rightClicked(QModelIndex &index);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    int sizeHintForColumn(int column) const override;

private slots:
    void rowCountChanged();

private:
    // The check box cell that `event` toggles: Space, Return, Enter or F2
    // on the current cell when it is one; invalid otherwise.
    QModelIndex toggledBy(const QKeyEvent *event) const;
    // A splitter's row reads as its alias and its outputs together: its
    // columns show their texts whole where the view holds them, and a view
    // narrower than that shares its width between them rather than one
    // pushing the other out of sight.
    void shareWidth();
};

class IoWidget : public QWidget
{
    Q_OBJECT
public:
    IoWidget(IoContainer *container, IoData *ioData, const IoTypeGuiDesc *guiDesc, const ComboIoFactory *factory,
             QObject *requestTarget, QWidget *parent = nullptr);
    ~IoWidget() override;

    IoItemModel *model;
    ConfDelegate *delegate;
    IoView *view;
    QLabel *titleLabel;
    QHeaderView *header;
    QString title;
    IO_direction_e direction;
    IO_type_e ioType;
    const IoTypeGuiDesc *guiDesc;
    QObject *requestTarget;

signals:
    void visibilityChanged(IoWidget *widget, bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onMousePressed(QModelIndex index);
    void onRightClick(QModelIndex index);

private:
    void askAndRemove(int row);
    // Tells the user of an edit refused or carried further than its cell.
    void tell(const QString &title, const QString &text);

    IoContainer *container;
};

class IoDataWidget : public QWidget
{
    Q_OBJECT
public:
    // requestTarget: receives the live tuning requests of every table (the
    // GCU link); may be null.
    explicit IoDataWidget(QObject *requestTarget, QWidget *parent = nullptr);
    ~IoDataWidget() override;

    // driverOutputs, presets: the rules the tables obey (IoItemModel::setRules).
    void populate(IoData *ioData, IoContainer *container, const ComboIoFactory *factory,
                  const IoGuiDictionary *ioGuiDictionary, DriverOutputContainer *driverOutputs = nullptr,
                  const PresetData *presets = nullptr);
    void depopulate();

    QSize sizeHint() const override;
    // The GCU refused a live change of an input's parameter: marks the field
    // in its table for a moment and gives the line that tells the user.
    QString inputParamRefused(int storedId, int paramId, int status);
    // The GCU took a live change of an input's parameter.
    void inputParamAccepted(int storedId, int paramId);

    QMap<ioTypeId_t, IoWidget *> ioWidgets;
    QBoxLayout *boxLayout;
    QObject *requestTarget;

private slots:
    void ioVisibilityChanged(IoWidget *widget, bool visible);
    void ioHasBeenCreated(ioTypeId_t typeId, io_id ioId);
    void ioAboutToBeRemoved(ioTypeId_t typeId, io_id ioId);

private:
    // The table, IO and column of an input's tuned parameter; no table when
    // no table shows the input, column -1 when no column is the parameter.
    struct InputField {
        IoItemModel *table = nullptr;
        io_id id = 0;
        const Io *io = nullptr;
        int column = -1;
    };
    InputField inputField(int storedId, int paramId) const;

    QList<QMetaObject::Connection> m_connections;
};
