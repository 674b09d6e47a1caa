#pragma once

#include "logger/Logger.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QTableWidget;
class VirtualLoggable;
class QTimer;

// Every channel the data logger knows, by name, with its newest value,
// rebuilt ten times a second from the logger's view of its latest samples.
// It sends nothing to the GCU.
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
    QTableWidget *table;
    QTimer *refreshTimer;
    QPointer<Logger> logger;

public slots:
    void LiveData();
};
