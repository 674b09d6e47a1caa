#pragma once

// What the tests of live tuning in the real window share: typing into an IO
// table's or a map's editor as a tuner does, screenshots named after the test
// row and the screen, and counting what the GCU received.

#include "ProgramEnvironment.h"

#include "gui/IoItemModel.h"
#include "gui/ui/IoDataWidget.h"
#include "maps/ui/MapView.h"

#include "commands.pb.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QList>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

namespace {

int columnOf(IoWidget *table, const QString &header)
{
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// Types into a number or text editor of an IO table and confirms with Return.
void typeAndConfirm(IoWidget *table, int row, int column, const QString &text)
{
    const QModelIndex cell = table->model->index(row, column);
    table->view->scrollTo(cell);
    table->view->setCurrentIndex(cell);
    table->view->edit(cell);
    QWidget *editor = table->view->indexWidget(cell);
    QVERIFY(editor);
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        spin->selectAll();
        QTest::keyClicks(spin, text);
    } else {
        auto *line = qobject_cast<QLineEdit *>(editor);
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!table->view->indexWidget(cell));
}

// Types a value into a map cell's editor and confirms it, as a tuner does.
bool typeIntoCell(MapView *view, const QModelIndex &cell, int value)
{
    view->scrollTo(cell);
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    view->edit(cell);
    QWidget *editor = view->indexWidget(cell);
    auto *spin = qobject_cast<QAbstractSpinBox *>(editor);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (spin) {
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
    } else if (line) {
        line->selectAll();
        QTest::keyClicks(line, QString::number(value));
    } else {
        return false;
    }
    QTest::keyClick(editor, Qt::Key_Return);
    return QTest::qWaitFor([view, &cell] { return !view->indexWidget(cell); }, 30000);
}

// A screenshot named after the test row and the screen's size.
void shot(const QString &name)
{
    QString row = QString::fromLatin1(QTest::currentDataTag()).left(40);
    for (QChar &c : row)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    const QSize size = QGuiApplication::primaryScreen()->size();
    QVERIFY(screenshot(QStringLiteral("%1-%2-%3x%4.png").arg(name, row).arg(size.width()).arg(size.height())));
}

int countOf(const QList<Command> &transcript, int kind)
{
    int n = 0;
    for (const Command &c : transcript)
        n += int(c.req_case()) == kind ? 1 : 0;
    return n;
}

} // namespace
