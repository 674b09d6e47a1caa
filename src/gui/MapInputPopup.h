#pragma once

#include <QDialog>
#include <QVariant>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// Edits a small table of integer pairs ("MetaType_IntMap") as a two-row
// table: row "X" holds the values, row "Y" the keys, one column per pair.
// Closing it keeps the edits (the item view commits them); Escape or
// "Cancel" drops them.
class MapInputPopup : public QDialog
{
    Q_OBJECT
public:
    explicit MapInputPopup(QWidget *parent = nullptr);

    // Appends one column per pair of the map in the value.
    void fillTable(QVariant &value);
    // The pairs of the table, in a "MetaType_IntMap" variant.
    QVariant extractFromTable();

    QTableWidget *table;
    QVBoxLayout *mainLayout;
    QHBoxLayout *buttonLayout;
    QPushButton *insertColumnButton;
    QPushButton *deleteColumnButton;
    QPushButton *saveButton;
    QPushButton *cancelButton;

public slots:
    void insertNewColumn();
    void deleteColumn();
    void saveChanges();
    void cancelChanges();
};
