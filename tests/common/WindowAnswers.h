#pragma once

// Whether the window of another program still answers: the question a
// desktop asks before it greys a window as "not responding". The X server
// carries a ping (_NET_WM_PING) to the window's program, which answers it
// from its event loop, as it handles the user's input: a program whose
// window's thread is held (blocked in a system call, in a loop) answers
// nothing, however long it is given.

#include "WaitBound.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

#include <xcb/xcb.h>

class WindowAnswers
{
public:
    // Connected to the display the test runs on.
    WindowAnswers()
    {
        int screenNumber = 0;
        m_x = ::xcb_connect(nullptr, &screenNumber);
        if (!m_x || ::xcb_connection_has_error(m_x))
            return;
        xcb_screen_iterator_t screens = ::xcb_setup_roots_iterator(::xcb_get_setup(m_x));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            ::xcb_screen_next(&screens);
        if (!screens.rem)
            return;
        m_root = screens.data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        // The answer goes to the root window, to whoever listens there.
        const uint32_t listen = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error =
            ::xcb_request_check(m_x, ::xcb_change_window_attributes_checked(m_x, m_root, XCB_CW_EVENT_MASK, &listen));
        m_ready = !error && m_protocols && m_ping;
        std::free(error);
    }
    ~WindowAnswers()
    {
        if (m_x)
            ::xcb_disconnect(m_x);
    }
    WindowAnswers(const WindowAnswers &) = delete;
    WindowAnswers &operator=(const WindowAnswers &) = delete;

    bool ready() const { return m_ready; }

    // Asks the window `window` (an X window id) once, and waits for its
    // program's answer up to the tests' bound.
    bool answers(quint32 window)
    {
        if (!m_ready)
            return false;
        const quint32 stamp = ++m_asked;
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window;
        ping.type = m_protocols;
        ping.data.data32[0] = m_ping;
        ping.data.data32[1] = stamp;
        ping.data.data32[2] = window;
        // No event mask: to the program that made the window.
        ::xcb_send_event(m_x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ping));
        ::xcb_flush(m_x);
        bool answered = false;
        WaitBound::until([&] {
            while (xcb_generic_event_t *event = ::xcb_poll_for_event(m_x)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(event);
                    answered = answered
                               || (reply->type == m_protocols && reply->format == 32 && reply->data.data32[0] == m_ping
                                   && reply->data.data32[1] == stamp && reply->data.data32[2] == window);
                }
                std::free(event);
            }
            return answered || ::xcb_connection_has_error(m_x);
        });
        return answered;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            ::xcb_intern_atom_reply(m_x, ::xcb_intern_atom(m_x, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    }

    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    quint32 m_asked = 0;
    bool m_ready = false;
};
