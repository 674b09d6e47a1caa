#pragma once

#include <QDialog>
#include <QVariant>

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// Edits a small table of integer pairs ("MetaType_IntMap") as a two-row
// table: row "X" holds the values, row "Y" the keys, one column per pair.
// Closing it keeps the edits (the item view commits them); Escape or
// "Cancel" drops them. A column that is no whole pair of numbers, or whose Y
// another column already has, is never saved: the popup stays open and names
// the column.
class MapInputPopup : public QDialog
{
    Q_OBJECT
public:
    explicit MapInputPopup(QWidget *parent = nullptr);

    // Appends one column per pair of the map in the value.
    void fillTable(QVariant &value);
    // The pairs of the table, in a "MetaType_IntMap" variant.
    QVariant extractFromTable();
    // Why the table cannot be saved as it stands (a column whose text is not
    // a number, half a pair or a repeated Y, named by its header); empty when
    // it can.
    QString tableProblem() const;

    QTableWidget *table;
    QVBoxLayout *mainLayout;
    QHBoxLayout *buttonLayout;
    QPushButton *insertColumnButton;
    QPushButton *deleteColumnButton;
    QPushButton *saveButton;
    QPushButton *cancelButton;
    // Says why a save was refused; hidden until one is.
    QLabel *problemLabel;

public slots:
    void insertNewColumn();
    void deleteColumn();
    void saveChanges();
    void cancelChanges();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Shows why the table cannot be saved; false when it can.
    bool refuseSave();
    void recheckProblem();
};
