/*
 * Ties plot graphs to logger channels by handing each graph the channel's own sample container.
 * registerAndSetup makes a new binding with its looks, adopt takes over a graph already marked by
 * a container, and resynchronize renews the bindings after each configuration load. The marks
 * stored on the graph itself carry its identity from one container to the next.
 */
#include "logger/ui/GraphContainer.h"

#include "dictionaries/IoUnitDictionary.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"
#include "logger/SystemChannels.h"
#include "logger/ui/PlotStyle.h"

#include <qcustomplot.h>

GraphContainer::GraphContainer(Logger *l, QObject *parent)
    : QObject(parent), logger(l)
{
    if (l)
        connect(l, &Logger::configLoadEnd, this, &GraphContainer::resynchronize);
}

void GraphContainer::registerAndSetup(int channel, QCPGraph *graph)
{
    // The logger is held by a QPointer, which turns null once the logger is destroyed.
    VirtualLoggable *loggable = logger ? logger->getLoggable(channel) : nullptr;
    if (!loggable || !graph)
        return;
    graphs.insert(channel, graph);
    const QString label = loggable->getLoggableDescription();
    // adopt later reads these marks to find the channel again, possibly in another container.
    markChannel(graph, channel, label);
    // The list's colours, made readable on the plot's dark background.
    const QColor color = PlotStyle::onDark(colorFactory.pickColor());
    graph->setPen(QPen(color, 1));
    // The graph draws the logger's own container: no sample is copied.
    graph->setData(loggable->samples);
    graph->setName(label);
    if (QCPAxis *axis = graph->valueAxis()) {
        if (isSystemVoltageDescription(label)) {
            axis->setRange(systemVoltageRange(label).first, systemVoltageRange(label).second);
        } else {
            const IoUnitDesc *unit = IoUnitDictionary::desc(loggable->getLoggableUnit());
            axis->setRange(unit->min, unit->max);
        }
        axis->setLabel(label);
        axis->setLabelColor(color);
    }
}

void GraphContainer::remove(QCPGraph *graph)
{
    if (!graph)
        return;
    if (QCPAxis *axis = graph->valueAxis())
        axis->setLabel(QString());
    // The map is keyed by channel, so a graph is found by walking its values; the loop ends right
    // after the erase, which invalidates the iterator.
    for (auto it = graphs.begin(); it != graphs.end(); ++it) {
        if (it.value() == graph) {
            graphs.erase(it);
            return;
        }
    }
}

void GraphContainer::resynchronize()
{
    // A copy of the keys, because entries are removed from the map during the loop.
    const QList<int> plotted = graphs.keys();
    for (int channel : plotted) {
        QPointer<QCPGraph> graph = graphs.value(channel);
        // The QPointer is null when the graph was deleted elsewhere; only its entry is left to
        // drop.
        if (!graph) {
            graphs.remove(channel);
            continue;
        }
        VirtualLoggable *loggable = logger ? logger->getLoggable(channel) : nullptr;
        if (loggable) {
            // The graph is pointed at the sample container of the channel that now has this
            // number.
            graph->setData(loggable->samples);
            graph->setName(loggable->getLoggableAlias());
            markChannel(graph, channel, loggable->getLoggableDescription());
            const IoUnitDesc *unit = IoUnitDictionary::desc(loggable->getLoggableUnit());
            if (graph->valueAxis())
                graph->valueAxis()->setRange(unit->min, unit->max);
        } else {
            // The entry goes before the signal is emitted, so a slot that calls remove() finds
            // nothing left to erase and cannot upset this loop.
            graphs.remove(channel);
            if (graph->valueAxis())
                graph->valueAxis()->setLabel(QString());
            emit graphRemoved(graph);
        }
    }
}

void GraphContainer::markChannel(QCPGraph *graph, int channel, const QString &description)
{
    graph->setProperty(ChannelProperty, channel);
    graph->setProperty(DescriptionProperty, description);
}

bool GraphContainer::adopt(QCPGraph *graph)
{
    if (!graph || !logger)
        return false;
    bool ok = false;
    const int channel = graph->property(ChannelProperty).toInt(&ok);
    // A graph that was never marked has no such property, and the conversion then fails instead of
    // passing for channel 0.
    if (!ok)
        return false;
    VirtualLoggable *loggable = logger->getLoggable(channel);
    // The same number may stand for another channel in another configuration:
    // only the channel the user chose, under its own name and unit, is kept.
    const QString description = graph->property(DescriptionProperty).toString();
    if (!loggable || loggable->getLoggableDescription() != description)
        return false;
    graphs.insert(channel, graph);
    // Colour, axis label and the range the user chose stay; the samples are
    // the new logger's.
    graph->setData(loggable->samples);
    graph->setName(description);
    return true;
}
