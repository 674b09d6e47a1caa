#pragma once

#include <QObject>

class QWidget;

// Keeps a tool window's whole frame (title bar and borders) on the screen
// each time it is shown: the window is placed at the show, when a desktop
// may not have framed it yet (then the frame is allowed for by an
// estimate), and placed again once the desktop has framed it. A window the
// user moves afterwards stays where the user puts it.
class FrameOnScreen : public QObject
{
    Q_OBJECT
public:
    // Watches `window` from now on; a child of it.
    static void keep(QWidget *window);
    // Moves `window`, shrunk where needed, so that its frame lies within
    // its screen's available area.
    static void place(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FrameOnScreen(QWidget *window);

    QWidget *m_window;
    // Shown, and the desktop's frame not yet allowed for.
    bool m_awaitingFrame = false;
};
