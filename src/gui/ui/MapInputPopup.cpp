/*
 * Builds an application-modal grid for integer pairs, moves the pairs between it and a map, and
 * checks them before saving or closing. fillTable lays the pairs out, the user edits the cells,
 * and extractFromTable reads them back; the grid itself holds the pairs in between. "Save Changes"
 * and closing the window both go through refuseSave, which asks tableProblem and shows its answer
 * in problemLabel, while cancelling bypasses it. extractFromTable does not run that check and
 * skips columns it cannot read, so a table should pass tableProblem before its result is relied
 * on.
 */
#include "gui/ui/MapInputPopup.h"
#include "base/LogCategories.h"

#include "dictionaries/Limits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

MapInputPopup::MapInputPopup(QWidget *parent) : QDialog(parent)
{
    mainLayout = new QVBoxLayout;
    table = new QTableWidget;
    table->setMinimumSize(200, 150);
    mainLayout->addWidget(table);

    insertColumnButton = new QPushButton(QStringLiteral("Insert Column"), this);
    connect(insertColumnButton, &QAbstractButton::released, this, &MapInputPopup::insertNewColumn);
    deleteColumnButton = new QPushButton(QStringLiteral("Delete Column"), this);
    // Push buttons in a dialog are auto-default, so Enter can press them; this one opts out so
    // that Enter does not delete a column.
    deleteColumnButton->setDefault(false);
    deleteColumnButton->setAutoDefault(false);
    connect(deleteColumnButton, &QAbstractButton::released, this, &MapInputPopup::deleteColumn);
    saveButton = new QPushButton(QStringLiteral("Save Changes"), this);
    connect(saveButton, &QAbstractButton::released, this, &MapInputPopup::saveChanges);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancelButton, &QAbstractButton::released, this, &MapInputPopup::cancelChanges);

    buttonLayout = new QHBoxLayout;
    buttonLayout->addWidget(insertColumnButton);
    buttonLayout->addWidget(deleteColumnButton);
    buttonLayout->addWidget(saveButton);
    buttonLayout->addWidget(cancelButton);
    mainLayout->addLayout(buttonLayout);
    problemLabel = new QLabel(this);
    problemLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    problemLabel->setWordWrap(true);
    problemLabel->hide();
    mainLayout->addWidget(problemLabel);
    setLayout(mainLayout);

    // fillTable, extractFromTable and tableProblem rely on these row numbers: 0 holds the map's
    // value, 1 its key.
    table->setRowCount(2);
    table->setVerticalHeaderLabels({QStringLiteral("X"), QStringLiteral("Y")});
    // Once a save was refused, the line follows the corrections.
    connect(table, &QTableWidget::itemChanged, this, &MapInputPopup::recheckProblem);

    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Window | Qt::WindowContextHelpButtonHint);
}

// A variant that is no such map and cannot become one adds no column. Columns go after those
// already there, so filling twice would repeat each Y. A pair with key 5 and value 40 becomes a
// column reading 40 above 5.
void MapInputPopup::fillTable(QVariant &value)
{
    MetaType_IntMap map;
    if (value.userType() == qMetaTypeId<MetaType_IntMap>())
        map = value.value<MetaType_IntMap>();
    else if (value.canConvert<MetaType_IntMap>())
        map = value.value<MetaType_IntMap>();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int column = table->columnCount();
        table->insertColumn(column);
        table->setItem(0, column, new QTableWidgetItem(QStringLiteral("%1").arg(it.value())));
        table->setItem(1, column, new QTableWidgetItem(QStringLiteral("%1").arg(it.key())));
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

QVariant MapInputPopup::extractFromTable()
{
    MetaType_IntMap map;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *key = table->item(1, column);
        if (!key)
            continue;
        // A pair whose key was never typed is no pair; a missing value reads 0.
        if (key->text().trimmed().isEmpty())
            continue;
        const QTableWidgetItem *value = table->item(0, column);
        bool keyOk = false;
        bool valueOk = true;
        // Base 10 is fixed: "010" reads as 10, while "0x10" fails, as does a number beyond the
        // range of int.
        const int k = key->text().trimmed().toInt(&keyOk, 10);
        const int v = value && !value->text().trimmed().isEmpty() ? value->text().trimmed().toInt(&valueOk, 10) : 0;
        // Text that is no number is refused rather than stored as 0.
        if (!keyOk || !valueOk) {
            qCDebug(lcGui) << "QVariant MapInputPopup::extractFromTable()" << "column" << column << "is not a number pair:"
                     << key->text() << (value ? value->text() : QString());
            continue;
        }
        // A repeated key overwrites the pair of the earlier column; tableProblem reports such a
        // table.
        map.insert(k, v);
    }
    return QVariant::fromValue(map);
}

// Goes from left to right and reports just the first fault, so correcting one may bring up the
// next.
QString MapInputPopup::tableProblem() const
{
    // Every column that holds anything must be one whole pair with a Y of its
    // own: otherwise saving would drop the pair, store 0 or let a later
    // column replace an earlier one, without a word.
    QMap<int, QString> columnOfKey;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *keyItem = table->item(1, column);
        const QTableWidgetItem *valueItem = table->item(0, column);
        const QString key = keyItem ? keyItem->text().trimmed() : QString();
        const QString value = valueItem ? valueItem->text().trimmed() : QString();
        // A wholly blank column, such as one just inserted, does not block saving;
        // extractFromTable skips it too.
        if (key.isEmpty() && value.isEmpty())
            continue;
        const QString header = table->horizontalHeaderItem(column) ? table->horizontalHeaderItem(column)->text()
                                                                   : QString::number(column + 1);
        // Both strings go into one arg call, so a "%1" typed into a cell is not taken for a
        // placeholder.
        if (key.isEmpty())
            return QStringLiteral("Column %1: X \"%2\" has no Y. Enter its Y or delete the column.").arg(header, value);
        bool ok = false;
        const int k = key.toInt(&ok, 10);
        if (!ok)
            return QStringLiteral("Column %1: Y \"%2\" is not a whole number. Correct it or delete the column.")
                .arg(header, keyItem->text());
        if (value.isEmpty())
            return QStringLiteral("Column %1: Y %2 has no X. Enter its X or delete the column.").arg(header, key);
        value.toInt(&ok, 10);
        if (!ok)
            return QStringLiteral("Column %1: X \"%2\" is not a whole number. Correct it or delete the column.")
                .arg(header, valueItem->text());
        // Keys are compared as numbers, not text: "5" in column 1 and "05" in column 3 both give
        // 5, and column 3 is reported.
        if (columnOfKey.contains(k))
            return QStringLiteral("Column %1: Y %2 is already in column %3. Change one of them or delete a column.")
                .arg(header, key, columnOfKey.value(k));
        columnOfKey.insert(k, header);
    }
    return QString();
}

bool MapInputPopup::refuseSave()
{
    const QString problem = tableProblem();
    problemLabel->setText(problem);
    problemLabel->setVisible(!problem.isEmpty());
    return !problem.isEmpty();
}

void MapInputPopup::closeEvent(QCloseEvent *event)
{
    // Closing keeps the edits, so it is refused like "Save Changes".
    if (refuseSave()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MapInputPopup::insertNewColumn()
{
    table->insertColumn(table->columnCount());
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

void MapInputPopup::deleteColumn()
{
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return;
    table->removeColumn(current.column());
    // Removing a column does not emit itemChanged, so the message is brought up to date here.
    recheckProblem();
}

void MapInputPopup::recheckProblem()
{
    // Stays silent until a save was refused, so half-typed pairs raise no message. Once the table
    // is valid refuseSave hides the label, and later edits go unchecked until the next refusal.
    if (!problemLabel->isHidden())
        refuseSave();
}

void MapInputPopup::saveChanges()
{
    if (refuseSave())
        return;
    // The posted event arrives after this handler returns and reaches closeEvent, which runs the
    // check again. The event queue owns and deletes the event, so it must be on the heap.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Close));
}

void MapInputPopup::cancelChanges()
{
    // Takes the same path as a real Escape key, without refuseSave, so even a faulty table can be
    // abandoned.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString()));
}
