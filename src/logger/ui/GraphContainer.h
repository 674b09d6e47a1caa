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
    // A graph of an earlier registry (of the logger of the configuration
    // before) is registered here when this logger has its channel: it then
    // draws this logger's samples. False when the channel is gone.
    bool adopt(QCPGraph *graph);
    // Every graph carries the channel it shows and that channel's description.
    static constexpr const char *ChannelProperty = "loggerChannel";
    static constexpr const char *DescriptionProperty = "loggerChannelDescription";
    void remove(QCPGraph *graph);
    QCPGraph *graphOf(int channel) const { return graphs.value(channel); }
    QList<int> channels() const { return graphs.keys(); }

public slots:
    void resynchronize();

signals:
    // The graph's channel is gone; the view removes the graph.
    void graphRemoved(QCPGraph *graph);

private:
    static void markChannel(QCPGraph *graph, int channel, const QString &description);

    QMap<int, QPointer<QCPGraph>> graphs;
    QPointer<Logger> logger;
    ColorFactory colorFactory;
};
