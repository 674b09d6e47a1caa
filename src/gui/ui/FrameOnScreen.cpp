#include "gui/ui/FrameOnScreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

bool framed(const QWidget *window)
{
    return window->frameGeometry() != window->geometry();
}

// The frame around `window`: as the desktop drew it, or, before it has, as
// large as a title bar and borders usually are.
QMargins frameOf(const QWidget *window)
{
    if (framed(window)) {
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    }
    const int border = 4;
    const int title = qMax(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight),
                           2 * window->fontMetrics().height()) + border;
    return QMargins(border, title, border, border);
}

} // namespace

FrameOnScreen::FrameOnScreen(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

void FrameOnScreen::keep(QWidget *window)
{
    if (window && !window->findChild<FrameOnScreen *>(QString(), Qt::FindDirectChildrenOnly))
        new FrameOnScreen(window);
}

void FrameOnScreen::place(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize size(qMax(window->minimumWidth(), qMin(window->width(), room.width())),
                     qMax(window->minimumHeight(), qMin(window->height(), room.height())));
    QRect placed(window->geometry().topLeft() - QPoint(frame.left(), frame.top()),
                 size.grownBy(frame));
    placed.moveLeft(qBound(available.left(), placed.left(), available.right() + 1 - placed.width()));
    placed.moveTop(qBound(available.top(), placed.top(), available.bottom() + 1 - placed.height()));
    // The window's own geometry, not its frame position: before the desktop
    // has framed it, Qt cannot tell one from the other.
    window->setGeometry(QRect(placed.topLeft() + QPoint(frame.left(), frame.top()), size));
}

bool FrameOnScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            place(m_window);
            m_awaitingFrame = !framed(m_window);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // A maximised window is laid out by the desktop; its frame is
            // checked once it is back at a size of its own.
            if (m_awaitingFrame && framed(m_window)
                && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
                m_awaitingFrame = false;
                place(m_window);
            }
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
