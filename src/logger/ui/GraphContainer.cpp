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
    VirtualLoggable *loggable = logger ? logger->getLoggable(channel) : nullptr;
    if (!loggable || !graph)
        return;
    graphs.insert(channel, graph);
    const QString label = loggable->getLoggableDescription();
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
    for (auto it = graphs.begin(); it != graphs.end(); ++it) {
        if (it.value() == graph) {
            graphs.erase(it);
            return;
        }
    }
}

void GraphContainer::resynchronize()
{
    const QList<int> plotted = graphs.keys();
    for (int channel : plotted) {
        QPointer<QCPGraph> graph = graphs.value(channel);
        if (!graph) {
            graphs.remove(channel);
            continue;
        }
        VirtualLoggable *loggable = logger ? logger->getLoggable(channel) : nullptr;
        if (loggable) {
            graph->setData(loggable->samples);
            graph->setName(loggable->getLoggableAlias());
            const IoUnitDesc *unit = IoUnitDictionary::desc(loggable->getLoggableUnit());
            if (graph->valueAxis())
                graph->valueAxis()->setRange(unit->min, unit->max);
        } else {
            graphs.remove(channel);
            if (graph->valueAxis())
                graph->valueAxis()->setLabel(QString());
            emit graphRemoved(graph);
        }
    }
}
