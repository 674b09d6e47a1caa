#pragma once

// Keys pressed on a window as a user presses them: with the window active.
// Qt looks up a window's shortcuts, and moves the focus with Tab, only while
// that window is its active window, and the window manager (or, with none,
// the X server) may move the activation whenever a test lets the event loop
// run: between a look that the window is active and the key. So the look
// is Qt's own (QApplication::activeWindow(), what shortcuts go by), the key
// follows it with nothing running in between, and where the key must do
// something, what it did (the action triggered) is checked, with what the
// keyboard met said when it did nothing.
//
//     QString why;
//     QVERIFY2(pressShortcut(gui, gui->downloadAction, &why), qPrintable(why));
//     QVERIFY2(pressOnActive(gui, Qt::Key_C, Qt::ShiftModifier, &why), qPrintable(why));

#include "WaitBound.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QWidget>
#include <QtTest>

namespace {

// What a key pressed now would meet: the active window and the widget with
// the keyboard focus.
inline QString keyboardState()
{
    const auto name = [](const QWidget *w) {
        if (!w)
            return QStringLiteral("none");
        return QString::fromLatin1(w->metaObject()->className())
               + (w->objectName().isEmpty() ? QString() : QLatin1Char(' ') + w->objectName())
               + (w->windowTitle().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(w->windowTitle()));
    };
    return QStringLiteral("active window: %1; focus: %2; pop-up: %3; modal: %4")
        .arg(name(QApplication::activeWindow()), name(QApplication::focusWidget()),
             name(QApplication::activePopupWidget()), name(QApplication::activeModalWidget()));
}

// Presses `key` on `target` once its window is Qt's active window (the one
// whose shortcuts Qt looks up), with nothing running between the look and
// the key: a key that must trigger nothing there (a disabled action's) is
// seen triggering nothing on the window it belongs to, not lost on another,
// and a Tab moves the focus on as it does in an active window. What the
// keyboard met is put in `met`. False, with what the keyboard met in `why`,
// when the window never became active.
inline bool pressOnActive(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers, QString *why,
                          QString *met = nullptr)
{
    QWidget *window = target->window();
    const bool active = WaitBound::until([&] {
        if (QApplication::activeWindow() != window || QApplication::activePopupWidget()
            || QApplication::activeModalWidget()) {
            window->raise();
            window->activateWindow();
            return false;
        }
        if (met)
            *met = keyboardState();
        QTest::keyClick(target, key, modifiers);
        return true;
    });
    if (!active)
        *why = QStringLiteral("the window never became active (%1)").arg(keyboardState());
    return active;
}

// Presses the first key of `action`'s shortcut on `window` once it is
// active, and checks that the key triggered the action. False, with what
// the key met in `why`, when the window never became active, or when the
// key met it active and triggered nothing (the action disabled, a field of
// the window that takes the key as typing).
inline bool pressShortcut(QWidget *window, QAction *action, QString *why)
{
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty()) {
        *why = QStringLiteral("\"%1\" has no shortcut").arg(action->text());
        return false;
    }
    const int combined = shortcut[0];
    int triggered = 0;
    const QMetaObject::Connection counting =
        QObject::connect(action, &QAction::triggered, action, [&triggered] { ++triggered; });
    QString met;
    const bool pressed = pressOnActive(window, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                                       Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask), why, &met);
    QObject::disconnect(counting);
    if (pressed && triggered == 0)
        *why = QStringLiteral("%1 triggered nothing (%2; \"%3\" %4)")
                   .arg(shortcut.toString(), met, action->text(),
                        action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    return pressed && triggered > 0;
}

} // namespace
