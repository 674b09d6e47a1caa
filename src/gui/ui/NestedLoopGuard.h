#pragma once

// A dialog's exec, a QMessageBox static function or a menu's exec runs a
// nested event loop. A GCU answer, a loaded file or a lost device handled in
// that loop rebuilds the editors; a widget running such a loop must not be
// deleted under it (its dialog would be destroyed under itself, and the
// handler that opened it would return into freed memory).
//
// The widget that runs the loop holds a NestedLoopGuard for as long as the
// loop runs. Code that deletes editor widgets in a rebuild calls
// deleteWhenIdle: a widget in which no loop runs goes at once; one in which a
// loop runs is hidden, its open dialogs and menus are closed, and it is
// deleted once the loop has returned. After the loop the owner asks
// abandoned(): when true, it acts on nothing it showed.

#include <QList>
#include <QPointer>
#include <QWidget>

class NestedLoopGuard
{
public:
    explicit NestedLoopGuard(QWidget *owner);
    ~NestedLoopGuard();
    NestedLoopGuard(const NestedLoopGuard &) = delete;
    NestedLoopGuard &operator=(const NestedLoopGuard &) = delete;

    // The owner, or a widget that holds it, was taken away while the loop ran.
    bool abandoned() const;

    // Deletes `widget` now, or, while a loop runs in it or in one of its
    // children, hides it, closes its dialogs and menus and deletes it once
    // the last such loop has returned.
    static void deleteWhenIdle(QWidget *widget);
    // Whether a loop runs in `widget` or in one of its children.
    static bool runsLoop(const QWidget *widget);

private:
    static QWidget *retiredAncestor(QWidget *widget);

    QPointer<QWidget> m_owner;
    static QList<NestedLoopGuard *> s_active;
};
