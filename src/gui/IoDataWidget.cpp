/*
 * Shows one titled widget per IO type and keeps each widget's model at as many rows as the
 * container has IOs of that type. populate builds the widgets and connects to the container, whose
 * signals lead to recount, directly or through a timer. depopulate undoes both, and populate calls
 * it first, so it can be called again for another container.
 */
#include "gui/IoDataWidget.h"

#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeGuiDesc.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

IoWidget::IoWidget(int type, const QString &t, QWidget *parent)
    : QWidget(parent), typeId(type), title(t)
{
    // The single column carries no data here: only the row count is maintained.
    model = new QStandardItemModel(0, 1, this);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
}

void IoWidget::setRowCount(int rows)
{
    model->setRowCount(rows);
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

IoDataWidget::IoDataWidget(QObject *comm, QWidget *parent)
    : QWidget(parent), commService(comm)
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
}

void IoDataWidget::populate(IoData *, IoContainer *ioContainer, const ComboIoFactory *,
                            const IoGuiDictionary *ioGuiDictionary)
{
    depopulate();
    m_container = ioContainer;
    if (ioGuiDictionary) {
        for (IoTypeGuiDesc *desc : ioGuiDictionary->typeDescs()) {
            auto *widget = new IoWidget(desc->typeId, desc->groupTitle, this);
            layout()->addWidget(widget);
            ioWidgets.insert(desc->typeId, widget);
        }
    }
    // The timer outlives depopulate and is found again by its object name, so repeated populate
    // calls share one.
    if (ioContainer) {
        // A load creates IOs by the thousand: one count after them, not one per IO.
        auto *recountTimer = findChild<QTimer *>(QStringLiteral("recountTimer"), Qt::FindDirectChildrenOnly);
        if (!recountTimer) {
            recountTimer = new QTimer(this);
            recountTimer->setObjectName(QStringLiteral("recountTimer"));
            recountTimer->setSingleShot(true);
            // With interval 0 the timer fires once control is back in the event loop. Each further
            // start rearms it, so 1000 creations in one go lead to a single recount.
            recountTimer->setInterval(0);
            connect(recountTimer, &QTimer::timeout, this, &IoDataWidget::recount);
        }
        m_connections << connect(ioContainer, &IoContainer::ioCreated, recountTimer, QOverload<>::of(&QTimer::start))
                      << connect(ioContainer, &IoContainer::ioRemoved, recountTimer, QOverload<>::of(&QTimer::start))
                      << connect(ioContainer, &IoContainer::configClearEnd, this, &IoDataWidget::recount)
                      << connect(ioContainer, &QObject::destroyed, this, [this] {
                             // A recount may still be pending when the container dies; the null
                             // pointer makes it count nothing.
                             m_container = nullptr;
                         });
    }
    recount();
}

void IoDataWidget::depopulate()
{
    // Without this the old container would go on triggering recounts after a change of container.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_container = nullptr;
    qDeleteAll(ioWidgets);
    ioWidgets.clear();
}

void IoDataWidget::recount()
{
    QMap<int, int> counts;
    if (m_container) {
        for (Io *io : m_container->ios)
            if (io)
                ++counts[io->getTypeId()];
    }
    // Runs over the widgets, not the counts: a type with no IO left is missing from counts and is
    // set to 0 rows.
    for (auto it = ioWidgets.begin(); it != ioWidgets.end(); ++it)
        it.value()->setRowCount(counts.value(it.key()));
}
