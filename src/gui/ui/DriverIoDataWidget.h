#pragma once

#include "dictionaries/DriverIoDesc.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QWidget>

class DriverInputContainer;
class DriverIoFunctionDictionary;
class DriverOutputContainer;
class IoDataItemModelIF;
class IoGuiDictionary;
class PresetData;
class QGroupBox;
class QLabel;
class QListView;
class QVBoxLayout;
struct DriverIoDataDesc;

// The one row of a driver IO function in the panel, read live from the
// driver containers. The row is told when what it shows may have changed
// anywhere (a binding made in an IO table or by a CAN device, an IO renamed
// or gone, a configuration read): a view never shows an older state than a
// save writes.
class DriverRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    DriverRowModel(const IoDataItemModelIF *ioDataModel, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    // What the row shows may have changed: its view and an open picker
    // over it read it again.
    void rowChanged();
};

// Shows which input holds a driver input function; accepts an io_id to bind
// it, or an invalid value to free it.
class DriverInputModel : public DriverRowModel
{
    Q_OBJECT
public:
    DriverInputModel(DriverInputContainer *inputContainer, int function, QObject *parent = nullptr,
                     const IoDataItemModelIF *ioDataModel = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    int function;
    DriverInputContainer *inputContainer;
};

// The input picker of a driver input function: every selectable input.
class DriverInputDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DriverInputDelegate(const IoGuiDictionary *ioGuiDictionary, QList<int> ioTypes,
                        DriverInputContainer *inputContainer, const IoDataItemModelIF *ioDataModel, int function,
                        QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    QList<int> ioTypes;
    const IoGuiDictionary *ioGuiDictionary;
    const IoDataItemModelIF *ioDataModel;
    DriverInputContainer *inputContainer;
    int function;
    // The chosen CAN devices, which keep the functions their inputs supply,
    // and the function's label, to say so; set by the input widget.
    const PresetData *presets = nullptr;
    QString functionText;
};

// A driver input function: its label over a one-row view of the input it is on.
class DriverInputWidget : public QWidget
{
    Q_OBJECT
public:
    DriverInputWidget(const IoGuiDictionary *ioGuiDictionary, const DriverIoFunctionDictionary *dictionary,
                      const IoDataItemModelIF *ioDataModel, DriverInputContainer *inputContainer, int function,
                      QWidget *parent = nullptr, const PresetData *presets = nullptr);

    QLabel *label;
    QListView *view;
    DriverInputModel *model;
};

// Shows the outputs that publish a driver output function.
class DriverOutputModel : public DriverRowModel
{
    Q_OBJECT
public:
    DriverOutputModel(DriverOutputContainer *outputContainer, int function, QObject *parent = nullptr,
                      const IoDataItemModelIF *ioDataModel = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int function;
    DriverOutputContainer *outputContainer;
};

// One check box per output of the offered types; a tick gives the output to
// the function at once (taking it from any other), an untick takes it away.
class DriverIoSelectionModel : public QStandardItemModel
{
    Q_OBJECT
public:
    DriverIoSelectionModel(QList<int> ioTypes, const IoDataItemModelIF *ioDataModel,
                           DriverOutputContainer *outputContainer, int function,
                           const IoGuiDictionary *ioGuiDictionary, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // One placeholder item per row, so that every row counted has an index.
    void syncPlaceholders();

    const IoDataItemModelIF *ioDataModel;
    int function;
    QList<int> ioTypes;
    DriverOutputContainer *outputContainer;
    const IoGuiDictionary *ioGuiDictionary;
    // The chosen CAN devices, which keep the functions of their shared
    // outputs, and the function labels, to say so; set by the delegate.
    const PresetData *presets = nullptr;
    const DriverIoFunctionDictionary *functions = nullptr;

private:
    // The IO type and its row in the IO view for a row of this list;
    // false past the end.
    bool locate(int row, int *typeId, int *typeRow, int *band) const;
};

class DriverOutputDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DriverOutputDelegate(const IoGuiDictionary *ioGuiDictionary, QList<int> ioTypes,
                         DriverOutputContainer *outputContainer, const IoDataItemModelIF *ioDataModel, int function,
                         QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    QList<int> ioTypes;
    const IoDataItemModelIF *ioDataModel;
    const IoGuiDictionary *ioGuiDictionary;
    DriverOutputContainer *outputContainer;
    int function;
    // Handed to each list's model; set by the output widget.
    const PresetData *presets = nullptr;
    const DriverIoFunctionDictionary *functions = nullptr;
};

// A driver output function: its label over a one-row view of its outputs.
class DriverOutputWidget : public QWidget
{
    Q_OBJECT
public:
    DriverOutputWidget(const IoGuiDictionary *ioGuiDictionary, const DriverIoFunctionDictionary *dictionary,
                       const IoDataItemModelIF *ioDataModel, DriverOutputContainer *outputContainer, int function,
                       QWidget *parent = nullptr, const PresetData *presets = nullptr);

    QLabel *label;
    QListView *view;
    DriverOutputModel *model;
    DriverOutputDelegate *delegate;
};

// The driver IO assignment panel: one widget per driver IO function of the
// gearbox, in category boxes over three columns (inputs; strategies above
// torque and fuel; outputs). The assignments live in the driver containers.
class DriverIoDataWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DriverIoDataWidget(QWidget *parent = nullptr);

    void populate(const IoGuiDictionary *ioGuiDictionary, const DriverIoFunctionDictionary *dictionary,
                  DriverInputContainer *driverInputs, DriverOutputContainer *driverOutputs,
                  const IoDataItemModelIF *ioDataModel, const DriverIoDataDesc *driverIoData,
                  const PresetData *presets = nullptr);
    void depopulate();

    bool populated() const { return m_populated; }
    QSize sizeHint() const override;

    // The boxes in one, two or three columns (three at first): inputs |
    // strategies and torque/fuel | outputs side by side, the outputs under
    // the strategies, or all under each other. The main window chooses as
    // many as its width has room for, so that no text is cut.
    void setColumnCount(int columns);
    int columnCount() const { return m_columnCount; }
    // Width the panel's content needs in that many columns.
    int widthFor(int columns) const;

    QList<DriverInputWidget *> inputWidgets;
    QList<DriverOutputWidget *> outputWidgets;
    // The columns and category boxes: built by the first populate(), null before.
    QVBoxLayout *middleLayout = nullptr;
    QVBoxLayout *inputsLayout = nullptr;
    QVBoxLayout *outputsLayout = nullptr;
    QVBoxLayout *strategiesLayout = nullptr;
    QVBoxLayout *torqueFuelLayout = nullptr;
    QGroupBox *inputsBox = nullptr;
    QGroupBox *outputsBox = nullptr;
    QGroupBox *strategiesBox = nullptr;
    QGroupBox *torqueFuelBox = nullptr;
    QMap<DriverIoCategories_e, QPair<QGroupBox *, QVBoxLayout *>> categoryBoxes;

private:
    void buildBoxes();

    bool m_populated = false;
    QVBoxLayout *m_columnLayouts[3] = {nullptr, nullptr, nullptr};
    int m_columnCount = 3;
};
