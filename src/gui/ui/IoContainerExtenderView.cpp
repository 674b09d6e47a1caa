/*
 * Sizes a table to its contents, at once from setModel() and showEvent(), or through
 * scheduleRefit(), which gathers a burst of model resets into one pass.
 */
#include "gui/ui/IoContainerExtenderView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

IoContainerExtenderView::IoContainerExtenderView(QWidget *parent) : QTableView(parent)
{
    resizeColumnsToContents();
}

void IoContainerExtenderView::setModel(QAbstractItemModel *m)
{
    QTableView::setModel(m);
    if (m)
        connect(m, &QAbstractItemModel::modelReset, this, &IoContainerExtenderView::scheduleRefit);
    refit();
}

void IoContainerExtenderView::scheduleRefit()
{
    // A configuration load or an upload resets the model once per IO.
    if (m_refitPending || !isVisible())
        return;
    m_refitPending = true;
    // The zero timer fires once control returns to the event loop, so ten resets in one operation
    // cost one refit. The flag is cleared first, so a later reset can schedule again.
    QTimer::singleShot(0, this, [this] {
        m_refitPending = false;
        refit();
    });
}

void IoContainerExtenderView::refit()
{
    resizeColumnsToContents();
    resizeRowsToContents();
    updateGeometry();
}

void IoContainerExtenderView::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    refit();
}

QSize IoContainerExtenderView::minimumSizeHint() const
{
    if (!model())
        return QAbstractScrollArea::minimumSizeHint();
    int width = 18;
    for (int column = 0; column < model()->columnCount(); ++column)
        width += columnWidth(column);
    // Without a screen the height stays 0.
    int height = 0;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        height = screen->availableGeometry().height() - 150;
    return QSize(width, height);
}
