/*
 * Lays three icon buttons in one row and wires their clicks straight to the main window. The
 * widget keeps no state beyond the buttons; without a GUI they are shown but left unconnected.
 */
#include "gui/ui/CustomButtonsWidget.h"

#include "gui/ui/GUI.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace {
QPushButton *makeButton(const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(20, 20);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(20, 20));
    return button;
}
} // namespace

CustomButtonsWidget::CustomButtonsWidget(GUI *gui, QWidget *parent)
    : QWidget(parent)
{
    // With no margins or spacing, the three fixed 20 pixel buttons make a row 60 wide and 20 high.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    minimizeButton = makeButton(QStringLiteral(":/Images/icons8-minimize-window-96.png"), this);
    frameButton = makeButton(QStringLiteral(":/Images/icons8-compress-90.png"), this);
    closeButton = makeButton(QStringLiteral(":/Images/icons8-close-window-96.png"), this);
    layout->addWidget(minimizeButton);
    layout->addWidget(frameButton);
    layout->addWidget(closeButton);
    if (gui) {
        connect(minimizeButton, &QPushButton::clicked, gui, &GUI::minimizeWindow);
        connect(frameButton, &QPushButton::clicked, gui, &GUI::FrameWindow);
        // close() sends a close event, which the window can still refuse.
        connect(closeButton, &QPushButton::clicked, gui, &QWidget::close);
    }
}
