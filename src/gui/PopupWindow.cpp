/*
 * Shows a centred message in a small frameless window, and lets the message be replaced while it
 * is open.
 */
#include "gui/PopupWindow.h"

#include <QLabel>
#include <QVBoxLayout>

PopupWindow::PopupWindow(QString text, QWidget *parent)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setWindowTitle(QStringLiteral("Configuration"));
    setMinimumWidth(230);
    setMinimumHeight(20);
    // Showing the window leaves the keyboard focus where the user is working.
    setAttribute(Qt::WA_ShowWithoutActivating);
    label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void PopupWindow::setMessage(QString message)
{
    label->setText(message);
}
