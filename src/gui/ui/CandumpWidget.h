#pragma once

#include "logger/CandumpViewIF.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QVector>
#include <QWidget>

#include <string>

class QPushButton;
class QTableView;
class QTimer;

// The frames of the CAN dump window: one row per message id with the newest
// frame of that id, rows in the order of their id texts. A frame of a known
// id changes its row in place; the view hears of such changes once per
// refresh tick, so a busy bus costs a hash lookup per frame, not a repaint.
class CandumpModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 11;
    static constexpr int TimestampColumn = 9;
    static constexpr int BusColumn = 10;
    // Data roles of every cell besides the text: the message id and the column.
    static constexpr int MessageIdRole = Qt::UserRole;
    static constexpr int ColumnRole = Qt::UserRole + 2;

    explicit CandumpModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void addFrame(int canId, int timestamp, uint msgId, const QByteArray &bytes);
    // Row of a message id, -1 when none.
    int rowOfId(uint msgId) const;
    // Tells the view of the rows changed since the last call.
    void publishChanges();

    static QString idText(uint msgId);
    static QString byteText(const QByteArray &bytes, int n);

private:
    struct Frame {
        uint id;
        QString idText;
        int canId;
        int timestamp;
        QByteArray bytes;
        bool updated; // written over by a later frame of its id
    };
    QVector<Frame> m_frames;       // in arrival order of the ids
    QHash<uint, int> m_frameOfId;  // id -> index in m_frames
    QVector<int> m_order;          // row -> index in m_frames
    bool m_changed = false;
};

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

    QTableView *frameView() const { return table; }
    CandumpModel *frameModel() const { return model; }
    bool isDumping() const { return dumping; }
    QPushButton *startDumpButton() const { return startButton; }
    QPushButton *stopDumpButton() const { return stopButton; }

public slots:
    // Without a GCU there is nothing to start or stop; a lost link has ended
    // the dump.
    void setLinkUp(bool up);
    // A window opened while a dump runs shows it running.
    void setDumping(bool running);

private slots:
    void startStopCandump();

private:
    void updateButtons();

    QTableView *table;
    CandumpModel *model;
    QPushButton *startButton;
    QPushButton *stopButton;
    QObject *commService = nullptr;
    bool dumping = false;
    bool linkUp = false;
    QTimer *refreshTimer;
    bool following = true;
    bool rowsAdded = false;
};
