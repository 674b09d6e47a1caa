#pragma once

#include "logger/ui/ColorFactory.h"

#include <QMap>
#include <QObject>
#include <QPointer>

class Logger;
class QCPGraph;

// Which graph shows which logger channel: binds a graph to the channel's
// shared samples and gives it colour, name, axis label and range; re-binds
// the graphs when a configuration load changes the channels.
class GraphContainer : public QObject
{
    Q_OBJECT

public:
    GraphContainer(Logger *logger, QObject *parent = nullptr);

    void registerAndSetup(int channel, QCPGraph *graph);
    void remove(QCPGraph *graph);
    QCPGraph *graphOf(int channel) const { return graphs.value(channel); }
    QList<int> channels() const { return graphs.keys(); }

public slots:
    void resynchronize();

signals:
    // The graph's channel is gone; the view removes the graph.
    void graphRemoved(QCPGraph *graph);

private:
    QMap<int, QPointer<QCPGraph>> graphs;
    QPointer<Logger> logger;
    ColorFactory colorFactory;
};
