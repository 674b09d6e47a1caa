#pragma once

#include "logger/Logger.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QVector>
#include <QWidget>

class QLabel;
class QTableView;
class VirtualLoggable;
class QTimer;

// The rows of the live data window: one per channel (name, newest value),
// then one empty row. Values change in place; only changed cells are
// reported to the view.
class LiveDataModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(const QList<QPair<int, QString>> &rows);
    // The value shown for a channel; false when no row has the channel.
    bool setValue(int channel, const QVariant &value);
    // Values set between these two are reported to the views at the end,
    // as one range of the value column.
    void beginValues();
    void endValues();
    // Row of a channel, -1 when none; a hash lookup.
    int rowOfChannel(int channel) const { return m_rowOfChannel.value(channel, -1); }
    int channelOfRow(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row).channel : -1; }
    // While no run goes on, a channel without a value shows nothing.
    void setRunning(bool running);
    // The GCU is gone: every value shows "-" (as the status bar does) until
    // new samples come, since the last ones no longer describe the car.
    void setNoLiveData(bool none);
    bool noLiveData() const { return m_noLiveData; }
    // A value as the window prints it: the whole number, as the log file
    // writes it, or its decimals without an exponent.
    static QString valueText(double value);

private:
    // Every value cell is drawn anew: what an empty or stale value shows changed.
    void valuesShownChanged();

    void valueChanged(int row);

    struct Row {
        int channel;
        QString name;
        QVariant value;
        // The value as printed, made when first shown: most rows are out of
        // sight, and their values change with every sample.
        mutable QString text;
        mutable bool textMade = false;
    };
    QVector<Row> m_rows;
    QHash<int, int> m_rowOfChannel;
    bool m_running = false;
    bool m_noLiveData = false;
    bool m_batch = false;
    int m_firstChanged = -1;
    int m_lastChanged = -1;
};

// Draws a cell's text where and as the style draws it (its margins, vertical
// centring and colour), from a layout of the text kept per cell and made
// again only when the text changes: laying text out costs far more than all
// else of a cell, and the values change with every refresh. A cell that is
// selected, has the focus, or whose text does not fit on one line is left to
// the style.
class LiveDataDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Forgets every layout (the rows were replaced).
    void clear() { m_cells.clear(); }

private:
    struct Cell {
        QString text;
        QFont font;
        QStaticText layout;
        qreal width = 0;
    };
    mutable QHash<quint64, Cell> m_cells;
};

// Every channel the data logger knows, by name, with its newest value,
// refreshed ten times a second while the window is shown. It sends nothing
// to the GCU.
class LiveDataWidget : public QWidget
{
    Q_OBJECT

public:
    LiveDataWidget(QObject *commService, QWidget *parent = nullptr);
    ~LiveDataWidget() override;

    void populate(LoggableContainer *loggableContainer, Logger *logger);

    // The rows of the table: one per channel, as (channel, alias), in alias
    // order, channels of equal alias in channel order.
    static QList<QPair<int, QString>> orderedRows(const QMap<int, VirtualLoggable *> &loggables);

    QObject *commService;
    // Guarded: the application core replaces both on a gearbox change.
    QPointer<LoggableContainer> loggableContainer;
    QTableView *table;
    LiveDataModel *model;
    LiveDataDelegate *delegate;
    // Says how to get values while the logger is stopped.
    QLabel *stoppedLabel;
    QTimer *refreshTimer;
    QPointer<Logger> logger;
    // How many refreshes ran (hidden windows run none).
    int refreshCount() const { return m_refreshes; }

public slots:
    void LiveData();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    quint64 m_rowsRevision = ~quint64(0);
    QPointer<Logger> m_rowsLogger;
    int m_refreshes = 0;
    QMetaObject::Connection m_samplesConnection;
};
