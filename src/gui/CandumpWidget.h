#pragma once

#include "logger/CandumpViewIF.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <string>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

// The CAN traffic the GCU sees: one row per message id with the newest frame
// of that id. The frames come from the data logger (addRow); the two buttons
// ask the GCU to start or stop the dump.
class CandumpWidget : public QWidget, public CandumpViewIF
{
    Q_OBJECT

public:
    explicit CandumpWidget(QWidget *parent = nullptr);
    ~CandumpWidget() override;

    void setCommSerive(QObject *p);
    void addRow(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override;
    QString getProperBytes(QByteArray data, int n);

    QTableWidget *frameTable() const { return table; }
    bool isDumping() const { return dumping; }

private slots:
    void startStopCandump();
    void fitToContents();

private:
    QTableWidgetItem *newItem(const QString &text, uint msgId, int column);
    int sortedRowFor(const QTableWidgetItem &idItem) const;

    QTableWidget *table;
    QList<QTableWidgetItem *> items;
    QPushButton *startButton;
    QPushButton *stopButton;
    QObject *commService = nullptr;
    bool dumping = false;
    // Items of each message id's row, so a frame does not scan the whole table.
    QHash<uint, QList<QTableWidgetItem *>> rowItems;
    // Fitting the columns measures every row; under a stream of new ids it is
    // done once per burst rather than once per frame.
    QTimer *fitTimer;
};
