/*
 * Tracks whether the panel counts as populated: populate sets the flag without using its
 * arguments, and depopulate clears it.
 */
#include "gui/DriverIoDataWidget.h"

#include <QVBoxLayout>

DriverIoDataWidget::DriverIoDataWidget(QWidget *parent)
    : QWidget(parent)
{
    // The layout installs itself on the widget, which then owns it.
    new QVBoxLayout(this);
}

void DriverIoDataWidget::populate(const IoGuiDictionary *, const DriverIoFunctionDictionary *,
                                  DriverInputContainer *, DriverOutputContainer *,
                                  const IoDataItemModelIF *, const DriverIoDataDesc *)
{
    m_populated = true;
}

void DriverIoDataWidget::depopulate()
{
    m_populated = false;
}
