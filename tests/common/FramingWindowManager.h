#pragma once

// A small window manager for the test's X server, as a desktop's would frame
// windows: Xvfb runs none, so there a window has no title bar and its frame
// geometry is its geometry. While a FramingWindowManager runs, every window
// that asks for decorations is put into a frame with a title bar of
// `TitleHeight` and borders of `Border`, placed as the window's position
// gravity asks (north-west: the frame at the position asked for; static: the
// window itself there, its title bar above), and the window is told where it
// ended up, as a window manager tells it. Windows that ask for no decorations
// (the frameless main window) and popups are left alone; a window that asks
// for no position is framed in the middle of the screen.
//
//     FramingWindowManager wm;
//     QVERIFY(wm.start());       // before the windows to frame are shown
//
// Needs the test linked with X11::X11; on another platform start() fails.

#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

class FramingWindowManager
{
public:
    static constexpr int TitleHeight = 26;
    static constexpr int Border = 4;

    ~FramingWindowManager() { stop(); }

    bool start()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            qWarning() << "a window manager needs the X server";
            return false;
        }
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        m_root = DefaultRootWindow(m_display);
        s_refused = false;
        XErrorHandler previous = XSetErrorHandler(&FramingWindowManager::onError);
        XSelectInput(m_display, m_root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_display, False);
        if (s_refused) {
            qWarning() << "another window manager runs";
            XSetErrorHandler(previous);
            XCloseDisplay(m_display);
            m_display = nullptr;
            return false;
        }
        m_motifHints = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
        m_frameExtents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        m_notifier.reset(new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read));
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { handleEvents(); });
        // Xlib may hold events already read from the socket.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { handleEvents(); });
        m_timer.start();
        return true;
    }

    // The framed windows go back to the root window as they stand.
    void stop()
    {
        if (!m_display)
            return;
        m_timer.stop();
        m_notifier.reset();
        XCloseDisplay(m_display);
        m_display = nullptr;
        m_frames.clear();
    }

private:
    static int onError(Display *, XErrorEvent *error)
    {
        if (error->error_code == BadAccess)
            s_refused = true;
        return 0;
    }

    void handleEvents()
    {
        if (!m_display)
            return;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            switch (event.type) {
            case MapRequest: map(event.xmaprequest.window); break;
            case ConfigureRequest: configure(event.xconfigurerequest); break;
            case UnmapNotify:
                if (m_frames.contains(event.xunmap.window) && event.xunmap.event != m_root)
                    XUnmapWindow(m_display, m_frames.value(event.xunmap.window));
                break;
            case DestroyNotify:
                if (m_frames.contains(event.xdestroywindow.window))
                    XDestroyWindow(m_display, m_frames.take(event.xdestroywindow.window));
                break;
            case Expose:
                if (event.xexpose.count == 0)
                    drawTitle(event.xexpose.window);
                break;
            default: break;
            }
        }
        XFlush(m_display);
    }

    bool wantsFrame(Window window)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        bool framed = true;
        if (XGetWindowProperty(m_display, window, m_motifHints, 0, 5, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success
            && data && format == 32 && count >= 3) {
            const auto *hints = reinterpret_cast<unsigned long *>(data);
            // flags bit 1: decorations given; decorations 0: none.
            if ((hints[0] & 2) && hints[2] == 0)
                framed = false;
        }
        if (data)
            XFree(data);
        return framed;
    }

    bool northWestGravity(Window window)
    {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(m_display, window, &hints, &supplied))
            return true;
        return !(hints.flags & PWinGravity) || hints.win_gravity != StaticGravity;
    }

    // Where the frame goes for a window asked at (x, y).
    QPoint framePosition(Window window, int x, int y)
    {
        return northWestGravity(window) ? QPoint(x, y) : QPoint(x - Border, y - TitleHeight);
    }

    void map(Window window)
    {
        if (!wantsFrame(window)) {
            XMapWindow(m_display, window);
            return;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return;
        // A frame made before stays where the window's moves put it.
        Window frame = m_frames.value(window, 0);
        if (!frame) {
            QPoint at = framePosition(window, attributes.x, attributes.y);
            // A window that asks for no place gets one in the middle, as a
            // desktop places it.
            XSizeHints hints{};
            long supplied = 0;
            if (!XGetWMNormalHints(m_display, window, &hints, &supplied) || !(hints.flags & (USPosition | PPosition))) {
                XWindowAttributes root;
                XGetWindowAttributes(m_display, m_root, &root);
                at = QPoint(qMax(0, (root.width - attributes.width) / 2), qMax(0, (root.height - attributes.height) / 2));
            }
            frame = XCreateSimpleWindow(m_display, m_root, at.x(), at.y(), attributes.width + 2 * Border,
                                        attributes.height + TitleHeight + Border, 0, 0x203040, 0x305080);
            XSelectInput(m_display, frame, SubstructureNotifyMask | ExposureMask);
            XAddToSaveSet(m_display, window);
            XReparentWindow(m_display, window, frame, Border, TitleHeight);
            m_frames.insert(window, frame);
            const long extents[4] = {Border, Border, TitleHeight, Border};
            XChangeProperty(m_display, window, m_frameExtents, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(extents), 4);
        }
        XMapWindow(m_display, window);
        XMapRaised(m_display, frame);
        tellWhere(window);
    }

    void configure(const XConfigureRequestEvent &request)
    {
        const Window frame = m_frames.value(request.window, 0);
        if (!frame) {
            XWindowChanges changes;
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            XConfigureWindow(m_display, request.window, request.value_mask, &changes);
            return;
        }
        XWindowAttributes client, framed;
        if (!XGetWindowAttributes(m_display, request.window, &client) || !XGetWindowAttributes(m_display, frame, &framed))
            return;
        const int width = (request.value_mask & CWWidth) ? request.width : client.width;
        const int height = (request.value_mask & CWHeight) ? request.height : client.height;
        QPoint at(framed.x, framed.y);
        if (request.value_mask & (CWX | CWY)) {
            const QPoint asked = framePosition(request.window, (request.value_mask & CWX) ? request.x : framed.x + Border,
                                               (request.value_mask & CWY) ? request.y : framed.y + TitleHeight);
            if (request.value_mask & CWX)
                at.setX(asked.x());
            if (request.value_mask & CWY)
                at.setY(asked.y());
        }
        XMoveResizeWindow(m_display, frame, at.x(), at.y(), width + 2 * Border, height + TitleHeight + Border);
        XResizeWindow(m_display, request.window, width, height);
        tellWhere(request.window);
    }

    // The window's place on the root window, as a window manager reports it.
    void tellWhere(Window window)
    {
        XSync(m_display, False);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child);
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.display = m_display;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = attributes.width;
        event.xconfigure.height = attributes.height;
        event.xconfigure.above = None;
        event.xconfigure.override_redirect = False;
        XSendEvent(m_display, window, False, StructureNotifyMask, &event);
    }

    // The title (as far as it fits beside three buttons) on the frame.
    void drawTitle(Window frame)
    {
        const Window window = m_frames.key(frame, 0);
        if (!window)
            return;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, frame, &attributes))
            return;
        GC gc = XCreateGC(m_display, frame, 0, nullptr);
        XSetForeground(m_display, gc, 0xffffff);
        const int buttons = 3 * TitleHeight;
        for (int i = 1; i <= 3; ++i)
            XDrawRectangle(m_display, frame, gc, attributes.width - i * TitleHeight + 4, 5, TitleHeight - 10,
                           TitleHeight - 10);
        char *name = nullptr;
        if (XFetchName(m_display, window, &name) && name) {
            XRectangle clip{short(Border), 0, (unsigned short)qMax(0, attributes.width - buttons - 2 * Border),
                            (unsigned short)TitleHeight};
            XSetClipRectangles(m_display, gc, 0, 0, &clip, 1, Unsorted);
            XDrawString(m_display, frame, gc, Border + 4, TitleHeight - 8, name, int(strlen(name)));
            XFree(name);
        }
        XFreeGC(m_display, gc);
    }

    static inline bool s_refused = false;
    Display *m_display = nullptr;
    Window m_root = 0;
    Atom m_motifHints = 0;
    Atom m_frameExtents = 0;
    QHash<Window, Window> m_frames; // window -> its frame
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer;
};

// Xlib's short names would clash with Qt's (QEvent::Expose, Status, ...).
#undef Bool
#undef Status
#undef None
#undef Unsorted
#undef Expose
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef Success
#undef CursorShape
#undef Always
