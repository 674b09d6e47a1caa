/*
 * Shows a centred plain-text message in a frameless window that appears without being activated,
 * and refits the window each time the message changes.
 */
#include "gui/ui/PopupWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

PopupWindow::PopupWindow(QString text, QWidget *parent)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setWindowTitle(QStringLiteral("Configuration"));
    setMinimumWidth(230);
    setMinimumHeight(20);
    setAttribute(Qt::WA_ShowWithoutActivating);
    label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    // Needs the label and its layout in place, since setMessage() writes to the label and then
    // sizes the window through the layout.
    setMessage(text);
}

void PopupWindow::setMessage(QString message)
{
    label->setText(message);
    // The window fits its text: one line while it fits on the screen, wrapped beyond.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int maxWidth = screen ? screen->availableGeometry().width() * 3 / 4 : 1200;
    int widest = 0;
    for (const QString &line : message.split(QLatin1Char('\n')))
        widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
    label->setWordWrap(widest > maxWidth);
    // On a 1920-pixel-wide screen, text up to 1440 stays unwrapped and the window may reach 1480.
    setMaximumWidth(maxWidth + 40);
    adjustSize();
}
