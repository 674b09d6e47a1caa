#include "gui/ui/IoDataWidget.h"
#include "base/LogCategories.h"

#include "gui/IoData.h"
#include "gui/IoItemModel.h"
#include "gui/ParamIdDictionary.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/NestedLoopGuard.h"
#include "gui/ui/Question.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"
#include "maps/VisualConfig.h"

#include <QBoxLayout>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVector>

// --- IoView --------------------------------------------------------------------

IoView::IoView(QWidget *parent) : QTableView(parent) {}

void IoView::setModel(QAbstractItemModel *m)
{
    QTableView::setModel(m);
    if (!m)
        return;
    connect(m, &QAbstractItemModel::rowsInserted, this, &IoView::rowCountChanged);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &IoView::rowCountChanged);
    // A cleared and reloaded configuration changes the height as well.
    connect(m, &QAbstractItemModel::modelReset, this, &IoView::rowCountChanged);
    // A splitter's outputs ticked or unticked change what its columns need.
    connect(m, &QAbstractItemModel::dataChanged, this, &IoView::shareWidth);
}

void IoView::rowCountChanged()
{
    updateGeometry();
    shareWidth();
}

QSize IoView::minimumSizeHint() const
{
    int height = horizontalHeader()->height() + 18;
    const int rows = model() ? model()->rowCount() : 0;
    if (rows > 0)
        height += rows * rowHeight(0);
    return QSize(Size_ConfView.width() / 2, height);
}

int IoView::sizeHintForColumn(int column) const
{
    const auto *ioModel = qobject_cast<const IoItemModel *>(model());
    return ioModel ? ioModel->getColWidth(column) : QTableView::sizeHintForColumn(column);
}

QModelIndex IoView::toggledBy(const QKeyEvent *event) const
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier || state() == EditingState
        || !(key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2))
        return QModelIndex();
    const QModelIndex index = currentIndex();
    const Qt::ItemFlags flags = index.isValid() ? index.flags() : Qt::NoItemFlags;
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !index.data(Qt::CheckStateRole).isValid())
        return QModelIndex();
    return index;
}

bool IoView::event(QEvent *event)
{
    // Space also pauses the logger's plot: on a check box cell it toggles
    // the cell instead.
    if (event->type() == QEvent::ShortcutOverride && toggledBy(static_cast<QKeyEvent *>(event)).isValid()) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void IoView::keyPressEvent(QKeyEvent *event)
{
    // The keys that open any other cell's editor toggle an Enabled/Disabled
    // cell, as a click on it does.
    const QModelIndex index = toggledBy(event);
    if (!index.isValid()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model()->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    event->accept();
}

void IoView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    shareWidth();
}

void IoView::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    shareWidth();
}

namespace {

// Shares `room` among columns that take at most `caps` each: evenly, what a
// column needs no more of going to the others.
QVector<int> shareUpTo(int room, const QVector<int> &caps)
{
    QVector<int> given(caps.size(), 0);
    QVector<int> open;
    for (int i = 0; i < caps.size(); ++i)
        if (caps.at(i) > 0)
            open << i;
    while (room > 0 && !open.isEmpty()) {
        const int share = qMax(1, room / int(open.size()));
        QVector<int> still;
        for (int i : qAsConst(open)) {
            const int take = qMin(qMin(share, room), caps.at(i) - given.at(i));
            given[i] += take;
            room -= take;
            if (given.at(i) < caps.at(i))
                still << i;
        }
        open = still;
    }
    return given;
}

} // namespace

void IoView::shareWidth()
{
    const auto *ioModel = qobject_cast<const IoItemModel *>(model());
    // A hidden table has no width to share yet: it shares once shown.
    if (!ioModel || !ioModel->isSplitterTable() || !isVisible())
        return;
    const int shared = ioModel->propertyCount();
    if (shared <= 0)
        return;
    // The property columns share what the others ("Del") leave: first what
    // the texts of each need to show whole, then what is left up to each
    // one's own width. Only where even the texts do not fit is each cut, at
    // an even share (a column needing less leaves the rest to the other).
    int room = viewport()->width();
    for (int c = shared; c < ioModel->columnCount(); ++c)
        room -= ioModel->getColWidth(c);
    constexpr int Least = 60;
    const QStyleOptionViewItem options = viewOptions();
    QVector<int> need(shared), beyond(shared);
    int needed = 0;
    for (int c = 0; c < shared; ++c) {
        int widest = horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < ioModel->rowCount(); ++r) {
            const QModelIndex index = ioModel->index(r, c);
            if (QAbstractItemDelegate *delegate = itemDelegate(index))
                widest = qMax(widest, delegate->sizeHint(options, index).width());
        }
        need[c] = qMax(Least, widest + (showGrid() ? 1 : 0));
        beyond[c] = qMax(0, ioModel->getColWidth(c) - need.at(c));
        needed += need.at(c);
    }
    QVector<int> widths = need;
    if (needed <= room) {
        const QVector<int> extra = shareUpTo(room - needed, beyond);
        for (int c = 0; c < shared; ++c)
            widths[c] += extra.at(c);
    } else {
        widths = shareUpTo(room, need);
    }
    for (int c = 0; c < shared; ++c)
        if (columnWidth(c) != qMax(Least, widths.at(c)))
            setColumnWidth(c, qMax(Least, widths.at(c)));
}

void IoView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    // A right press selects nothing and starts no edit.
    QModelIndex index = indexAt(event->pos());
    const auto *ioModel = qobject_cast<const IoItemModel *>(model());
    if (index.isValid() && ioModel && ioModel->isFreelyAdded())
        emit rightClicked(index);
}

// --- IoWidget ------------------------------------------------------------------

IoWidget::IoWidget(IoContainer *ioContainer, IoData *ioData, const IoTypeGuiDesc *desc, const ComboIoFactory *factory,
                   QObject *target, QWidget *parent)
    : QWidget(parent), title(desc ? desc->groupTitle : QString()),
      direction(desc ? desc->getDirection() : IO_DIRECTION_INPUT), ioType(desc ? desc->ioType : IO_TYPE_PIN_BOUND),
      guiDesc(desc), requestTarget(target), container(ioContainer)
{
    view = new IoView(this);
    delegate = new ConfDelegate(factory, desc, target);
    model = new IoItemModel(ioContainer, desc, target);
    header = new QHeaderView(Qt::Horizontal);

    titleLabel = new QLabel(this);
    titleLabel->setTextFormat(Qt::RichText);
    titleLabel->setText(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>"));

    view->setHorizontalHeader(header);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->resizeColumnsToContents();
    view->verticalHeader()->hide();
    // "Del" (and "+" below it) is shown first, so that adding and deleting
    // stay in view however narrow the panel and however wide the table.
    if (ioType != IO_TYPE_PIN_BOUND && model->columnCount() > 1)
        header->moveSection(model->columnCount() - 1, 0);

    if (ioType != IO_TYPE_PIN_BOUND)
        connect(view, &QAbstractItemView::pressed, this, &IoWidget::onMousePressed);
    connect(view, &IoView::rightClicked, this, &IoWidget::onRightClick);

    // Pickers elsewhere show aliases: they are told when one changes here.
    if (ioData && desc) {
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, ioData](const QModelIndex &topLeft, const QModelIndex &) {
                    const IoPropertyDesc *p = model->property(topLeft.column());
                    if (p && guiDesc->ioTypeDesc && p->fieldId == guiDesc->ioTypeDesc->aliasFieldId)
                        ioData->announceIoChanged(model->ioIdAt(topLeft.row()));
                });
    }

    connect(model, &IoItemModel::told, this, &IoWidget::tell);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel);
    layout->addWidget(view);
}

IoWidget::~IoWidget()
{
    // The view goes first (a child); then the model and delegate it used.
    delete view;
    view = nullptr;
    delete model;
    delete delegate;
}

void IoWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit visibilityChanged(this, true);
}

void IoWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityChanged(this, false);
}

void IoWidget::onMousePressed(QModelIndex index)
{
    if (!index.isValid() || index.column() + 1 != model->columnCount())
        return;
    if (index.row() + 1 == model->rowCount()) {
        const QString why = model->whyNotAdded();
        if (!why.isEmpty()) {
            tell(QStringLiteral("Not added"), why);
            return;
        }
        if (container && guiDesc)
            container->addIo(guiDesc->typeId);
        return;
    }
    askAndRemove(index.row());
}

void IoWidget::onRightClick(QModelIndex index)
{
    // The "+" row names no IO.
    if (!index.isValid() || index.row() >= model->rows.size())
        return;
    askAndRemove(index.row());
}

void IoWidget::askAndRemove(int row)
{
    const io_id id = model->ioIdAt(row);
    if (id <= 0)
        return;
    const QString why = model->whyNotRemoved(id);
    if (!why.isEmpty()) {
        tell(QStringLiteral("Not deleted"), why);
        return;
    }
    // A rebuild while the question is open (a download, a loaded file, a
    // lost device) takes this table away: it then removes nothing.
    NestedLoopGuard guard(this);
    const Io *asked = container ? container->ios.value(id, nullptr) : nullptr;
    const bool yes = Question::ask(this, QMessageBox::Question, QStringLiteral("Delete configuration"),
                                   QStringLiteral("Are you sure you want to delete this configuration?"),
                                   QMessageBox::Yes | QMessageBox::No);
    if (guard.abandoned())
        return;
    // The row may have gone while the question was open.
    if (yes && container && asked && container->ios.value(id, nullptr) == asked)
        container->removeIo(id);
}

void IoWidget::tell(const QString &titleText, const QString &text)
{
    // Said without stopping the table: the edit is already kept or refused.
    auto *box = new QMessageBox(QMessageBox::Information, titleText, text, QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// --- IoDataWidget ----------------------------------------------------------------

IoDataWidget::IoDataWidget(QObject *target, QWidget *parent) : QWidget(parent), requestTarget(target)
{
    boxLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    setLayout(boxLayout);
}

IoDataWidget::InputField IoDataWidget::inputField(int storedId, int paramId) const
{
    for (IoWidget *widget : qAsConst(ioWidgets)) {
        IoItemModel *table = widget->model;
        if (!table || !table->container || !table->guiDesc || widget->direction != IO_DIRECTION_INPUT)
            continue;
        const io_id id = table->container->getIoId(IO_DIRECTION_INPUT, storedId);
        const Io *io = id > 0 ? table->container->ios.value(id, nullptr) : nullptr;
        if (!io || io->getTypeId() != table->guiDesc->typeId)
            continue;
        InputField field{table, id, io, -1};
        for (int column = 0; column < table->columnCount(); ++column) {
            const IoPropertyDesc *prop = table->property(column);
            if (prop && ParamIdDictionary::lookup(table->guiDesc->groupTitle, prop->fieldId) == paramId) {
                field.column = column;
                break;
            }
        }
        return field;
    }
    return {};
}

void IoDataWidget::inputParamAccepted(int storedId, int paramId)
{
    const InputField field = inputField(storedId, paramId);
    if (field.table && field.column >= 0)
        field.table->liveWriteAccepted(field.id, field.column);
}

QString IoDataWidget::inputParamRefused(int storedId, int paramId, int status)
{
    QString reason;
    switch (status) {
    case 1: reason = QStringLiteral("parameter not known"); break;
    case 2: reason = QStringLiteral("invalid input list"); break;
    case 3: reason = QStringLiteral("input id out of range"); break;
    case 4: reason = QStringLiteral("input not found"); break;
    default: reason = QStringLiteral("status %1").arg(status); break;
    }
    const InputField field = inputField(storedId, paramId);
    if (!field.table)
        return QStringLiteral("GCU refused the change of parameter %1 of input %2 (%3)")
            .arg(paramId)
            .arg(storedId)
            .arg(reason);
    const QString group = field.table->guiDesc->groupTitle;
    if (field.column < 0)
        return QStringLiteral("GCU refused the change of parameter %1 of input \"%2\" (%3, %4)")
            .arg(paramId)
            .arg(field.io->getAlias(), group, reason);
    field.table->markRefused(field.id, field.column);
    return QStringLiteral("GCU refused the change of \"%1\" of input \"%2\" (%3, %4)")
        .arg(field.table->property(field.column)->headerLabel, field.io->getAlias(), group, reason);
}

IoDataWidget::~IoDataWidget()
{
    // The tables go while the panel is still whole: hiding the panel on its
    // way out would otherwise report their hiding to a half-destroyed panel.
    depopulate();
}

void IoDataWidget::populate(IoData *ioData, IoContainer *container, const ComboIoFactory *factory,
                            const IoGuiDictionary *ioGuiDictionary, DriverOutputContainer *driverOutputs,
                            const PresetData *presets)
{
    if (container) {
        m_connections << connect(container, &IoContainer::ioCreated, this, &IoDataWidget::ioHasBeenCreated)
                      << connect(container, &IoContainer::ioRemoved, this, &IoDataWidget::ioAboutToBeRemoved);
    }
    if (!ioGuiDictionary)
        return;
    for (IoTypeGuiDesc *desc : ioGuiDictionary->typeDescs()) {
        auto *widget = new IoWidget(container, ioData, desc, factory, requestTarget, this);
        widget->model->setRules(driverOutputs, presets);
        // Not in the layout until it is shown.
        widget->hide();
        delete ioWidgets.value(desc->typeId, nullptr);
        ioWidgets.insert(desc->typeId, widget);
        connect(widget, &IoWidget::visibilityChanged, this, &IoDataWidget::ioVisibilityChanged, Qt::DirectConnection);
    }
    // The IOs the container already holds (the gearbox's physical IOs) get
    // their rows as if they had just been created.
    if (container)
        for (auto it = container->ios.constBegin(); it != container->ios.constEnd(); ++it)
            if (it.value())
                ioHasBeenCreated(it.value()->getTypeId(), it.key());
}

void IoDataWidget::depopulate()
{
    for (const auto &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    for (IoWidget *widget : qAsConst(ioWidgets)) {
        const int at = boxLayout->indexOf(widget);
        if (at >= 0)
            delete boxLayout->takeAt(at);
    }
    const QList<IoWidget *> tables = ioWidgets.values();
    ioWidgets.clear();
    for (IoWidget *widget : tables) {
        // A table with an open question outlives the rebuild until the
        // question returns; it no longer reports to this panel.
        if (NestedLoopGuard::runsLoop(widget))
            disconnect(widget, nullptr, this, nullptr);
        NestedLoopGuard::deleteWhenIdle(widget);
    }
}

QSize IoDataWidget::sizeHint() const
{
    return QSize(Size_ConfView.width(), Size_ConfView.height() * ioWidgets.size());
}

void IoDataWidget::ioVisibilityChanged(IoWidget *widget, bool visible)
{
    bool known = false;
    for (IoWidget *w : qAsConst(ioWidgets))
        known = known || w == widget;
    if (!known) {
        qCDebug(lcGui) << "void IoDataWidget::ioVisibilityChanged(IoWidget*, bool)"
                 << "ioVisibilityChanged signal transmitted by a object not being a io";
        return;
    }
    const int at = boxLayout->indexOf(widget);
    if (at >= 0)
        delete boxLayout->takeAt(at);
    if (visible)
        boxLayout->insertWidget(0, widget);
}

void IoDataWidget::ioHasBeenCreated(ioTypeId_t typeId, io_id ioId)
{
    if (IoWidget *widget = ioWidgets.value(typeId, nullptr))
        widget->model->createRowForIo(ioId);
}

void IoDataWidget::ioAboutToBeRemoved(ioTypeId_t typeId, io_id ioId)
{
    if (IoWidget *widget = ioWidgets.value(typeId, nullptr))
        widget->model->removeRowForIo(ioId);
}
