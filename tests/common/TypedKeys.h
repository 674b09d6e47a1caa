#pragma once

// Keys as a test's table names them, pressed on a widget as the user
// presses them: "<BS>", "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<Return>",
// "<Tab>", "<Escape>", "<wheel>" (one notch up, over the widget), "<wheel
// down>" (one notch down); any other
// text typed. A name the caller handles itself ("<click>", a menu) goes to
// `other`; false when none does.

#include <QApplication>
#include <QStringList>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

namespace {

inline bool pressKeys(QWidget *widget, const QStringList &keys,
                      const std::function<bool(const QString &)> &other = nullptr)
{
    static const QList<QPair<QString, Qt::Key>> named{
        {QStringLiteral("<BS>"), Qt::Key_Backspace}, {QStringLiteral("<Up>"), Qt::Key_Up},
        {QStringLiteral("<Down>"), Qt::Key_Down},     {QStringLiteral("<PgUp>"), Qt::Key_PageUp},
        {QStringLiteral("<PgDown>"), Qt::Key_PageDown}, {QStringLiteral("<Return>"), Qt::Key_Return},
        {QStringLiteral("<Tab>"), Qt::Key_Tab},       {QStringLiteral("<Escape>"), Qt::Key_Escape}};
    for (const QString &key : keys) {
        bool done = false;
        for (const auto &n : named)
            if (key == n.first) {
                QTest::keyClick(widget, n.second);
                done = true;
            }
        if (done)
            continue;
        if (key == QLatin1String("<wheel>") || key == QLatin1String("<wheel down>")) {
            const QPoint inside = widget->rect().center();
            const int notch = key == QLatin1String("<wheel>") ? 120 : -120;
            QWheelEvent wheel(inside, widget->mapToGlobal(inside), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
        } else if (key.startsWith(QLatin1Char('<')) && key.endsWith(QLatin1Char('>'))) {
            if (!other || !other(key))
                return false;
        } else {
            QTest::keyClicks(widget, key);
        }
    }
    return true;
}

} // namespace
