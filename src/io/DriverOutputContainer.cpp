#include "io/DriverOutputContainer.h"
#include "base/LogCategories.h"

#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "io/SecondaryKeyFactory.h"
#include "dictionaries/DriverIoFunctionDictionary.h"

#include <QDebug>
#include <QSet>

namespace {

const int splitterType = 100 + int(Output::SplitterOutput);

bool isSplitter(const Io *io)
{
    return io && io->getTypeId() == splitterType;
}

} // namespace

DriverOutputContainer::DriverOutputContainer(IoContainer *ioContainer,
                                             const DriverIoFunctionDictionary *functionDictionary, QObject *parent)
    : QObject(parent), ioContainer(ioContainer), functionDictionary(functionDictionary)
{
    if (!ioContainer)
        return;
    // An output given a function, or losing one, moves in the lists at once;
    // so does an output that goes.
    connect(ioContainer, &IoContainer::ioFunctionsChanged, this, [this](ioTypeId_t type, io_id) {
        if (IoTypeDesc::getDirection(type) != IO_DIRECTION_OUTPUT || type == splitterType)
            return;
        refreshSplitterLists();
        if (!m_decoding && m_batches == 0)
            emit assignmentsChanged();
    });
    connect(ioContainer, &IoContainer::ioRemoved, this, [this](ioTypeId_t type, io_id id) {
        if (IoTypeDesc::getDirection(type) != IO_DIRECTION_OUTPUT || type == splitterType)
            return;
        refreshSplitterLists(int(id));
        if (m_batches == 0)
            emit assignmentsChanged();
    });
    // The splitters go with the IOs: io_ids given afterwards name other IOs.
    connect(ioContainer, &IoContainer::configClearBegin, this, [this] { splitters.clear(); });
    connect(ioContainer, &IoContainer::configClearEnd, this, &DriverOutputContainer::assignmentsChanged);
}

void DriverOutputContainer::refreshSplitterLists(int leaving)
{
    if (!ioContainer || m_decoding || m_batches > 0 || m_refreshing || splitters.isEmpty())
        return;
    m_refreshing = true;
    const QMap<int, QList<int> > byFunction = outputsByFunction(leaving, false);
    for (auto it = splitters.constBegin(); it != splitters.constEnd(); ++it) {
        Io *splitter = splitterOf(it.key());
        if (!splitter)
            continue;
        QList<QVariant> list;
        for (int ioId : byFunction.value(it.key()))
            list << QVariant(ioId);
        if (splitter->getSplitterIds().toList() == list)
            continue;
        splitter->setSplitterIds(list);
        ioContainer->announceFieldChanged(io_id(it.value()), splitter->getTypeDesc()->outputIdsFieldId);
    }
    m_refreshing = false;
}

DriverOutputContainer::Batch::Batch(DriverOutputContainer *container)
    : m_container(container)
{
    if (m_container)
        ++m_container->m_batches;
}

DriverOutputContainer::Batch::~Batch()
{
    if (!m_container || --m_container->m_batches > 0)
        return;
    m_container->refreshSplitterLists();
    emit m_container->assignmentsChanged();
}

int DriverOutputContainer::functionOfSplitter(int splitterIoId) const
{
    for (auto it = splitters.constBegin(); it != splitters.constEnd(); ++it)
        if (it.value() == splitterIoId && splitterOf(it.key()))
            return it.key();
    return 0;
}

QList<Io *> DriverOutputContainer::outputsInIdOrder(QList<int> *ids) const
{
    QList<Io *> outputs;
    if (!ioContainer)
        return outputs;
    QSet<int> seen;
    for (int ioId : ioContainer->outputIdFactory->registry) {
        if (seen.contains(ioId))
            continue;
        seen.insert(ioId);
        if (Io *io = ioContainer->ios.value(ioId, nullptr)) {
            outputs << io;
            if (ids)
                ids->append(ioId);
        }
    }
    return outputs;
}

Io *DriverOutputContainer::splitterOf(int function) const
{
    if (!ioContainer || !splitters.contains(function))
        return nullptr;
    Io *io = ioContainer->ios.value(splitters.value(function), nullptr);
    return isSplitter(io) ? io : nullptr;
}

bool DriverOutputContainer::setOutputFunction(int ioId, int function)
{
    if (ioId == 0 || !ioContainer)
        return false;
    Io *io = ioContainer->ios.value(ioId, nullptr);
    if (!io)
        return false;
    for (int held : io->function_getAll())
        io->function_remove(held);
    io->function_add(function);
    return true;
}

bool DriverOutputContainer::unsetOutputFunction(int ioId, int function)
{
    if (!ioContainer)
        return false;
    Io *io = ioContainer->ios.value(ioId, nullptr);
    if (!io)
        return false;
    io->function_remove(function);
    return true;
}

QList<int> DriverOutputContainer::outputFunctions(int ioId) const
{
    const Io *io = ioContainer ? ioContainer->ios.value(ioId, nullptr) : nullptr;
    return io ? io->function_getAll() : QList<int>();
}

bool DriverOutputContainer::restoreOutputFunctions(int ioId, const QList<int> &functions)
{
    Io *io = ioContainer && ioId != 0 ? ioContainer->ios.value(ioId, nullptr) : nullptr;
    if (!io)
        return false;
    io->function_clearAll();
    for (int function : functions)
        io->function_add(function);
    return true;
}

QList<IoGuiIF *> DriverOutputContainer::getOutputsByFunction(int function)
{
    QList<IoGuiIF *> result;
    for (Io *io : outputsInIdOrder())
        if (!isSplitter(io) && io->function_getAll().contains(function))
            result << io;
    return result;
}

void DriverOutputContainer::ensureSplittersCreatedForAllFunctions()
{
    if (!ioContainer || !functionDictionary) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: missing container or dictionary";
        return;
    }
    const QMap<int, DriverIoDesc const *> outputs = functionDictionary->getDriverOutputDescs();
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
        if (splitters.contains(it.key())) {
            if (splitterOf(it.key()))
                continue;
            // The container removed the splitter behind our back: make a new one
            // so the function is still written at the next save.
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: splitter of function" << it.key() << "no longer exists";
        }
        const int ioId = ioContainer->addIo(splitterType);
        if (ioId == 0)
            continue;
        serveFunction(it.key(), ioId);
    }
}

void DriverOutputContainer::serveFunction(int function, int splitterIoId)
{
    splitters.insert(function, splitterIoId);
    Io *splitter = ioContainer->ios.value(splitterIoId, nullptr);
    if (!splitter)
        return;
    DriverIoDesc const *desc = functionDictionary ? functionDictionary->getDriverIoDesc(function) : nullptr;
    splitter->setAlias(QStringLiteral("Out: %1").arg(desc ? desc->label : QString()));
    splitter->function_setExclusive(function);
}

QMap<int, QList<int> > DriverOutputContainer::outputsByFunction(int leaving, bool warn) const
{
    QMap<int, QList<int> > byFunction;
    // Each output with the id it is listed under (looking an IO's id up by
    // the IO would make every change of a function a walk over all IOs for
    // each output).
    QList<int> ids;
    const QList<Io *> outputs = outputsInIdOrder(&ids);
    for (int i = 0; i < outputs.size(); ++i) {
        Io *io = outputs.at(i);
        const int ioId = ids.at(i);
        if (isSplitter(io) || ioId == leaving)
            continue;
        const QList<int> functions = io->function_getAll();
        if (functions.size() > 1) {
            if (warn)
                qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: More than one function for output!";
            continue;
        }
        if (functions.size() == 1)
            byFunction[functions.first()].append(ioId);
    }
    return byFunction;
}

void DriverOutputContainer::updateIoContainerOutputData()
{
    const QMap<int, QList<int> > byFunction = outputsByFunction(0, true);
    ensureSplittersCreatedForAllFunctions();
    clearAllSplitters();
    for (auto it = byFunction.constBegin(); it != byFunction.constEnd(); ++it)
        writeIoIdsIntoSplitter(it.key(), it.value());
}

void DriverOutputContainer::clearAllSplitters()
{
    for (auto it = splitters.constBegin(); it != splitters.constEnd(); ++it)
        if (Io *splitter = splitterOf(it.key()))
            splitter->setSplitterIds(QList<QVariant>());
}

QList<int> DriverOutputContainer::extractIoIdsFromSplitter(const Io *splitter) const
{
    QList<int> ioIds;
    if (!splitter)
        return ioIds;
    for (const QVariant &v : splitter->getSplitterIds().toList())
        ioIds << v.toInt();
    return ioIds;
}

void DriverOutputContainer::writeIoIdsIntoSplitter(int function, QList<int> ioIds)
{
    Io *splitter = splitterOf(function);
    if (!splitter) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no splitter for function" << function
                 << "(not an output function of this gearbox)";
        return;
    }
    QList<QVariant> list;
    for (int ioId : ioIds)
        list << QVariant(int(ioId));
    splitter->setSplitterIds(list);
    splitter->function_setExclusive(function);
}

void DriverOutputContainer::writeFunctionToOutputs(QList<int> ioIds, int function) const
{
    if (!ioContainer)
        return;
    // A splitter feeds outputs, never another splitter: a list naming one
    // (an id two records of a damaged file share) links nothing, as a save
    // would write it.
    for (int ioId : ioIds)
        if (Io *io = ioContainer->ios.value(ioId, nullptr); io && !isSplitter(io))
            io->function_setExclusive(function);
}

void DriverOutputContainer::encodeDriverOutputs(google::protobuf::Message *driverMessage) const
{
    if (!ioContainer || !functionDictionary || !driverMessage) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: missing container, dictionary or driver message";
        return;
    }
    const QMap<int, DriverIoDesc const *> outputs = functionDictionary->getDriverOutputDescs();
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
        Io *splitter = splitterOf(it.key());
        if (!splitter) {
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no splitter for function" << it.key();
            continue;
        }
        HF::writeToField(driverMessage, it.value()->name, QVariant(int(splitter->getId())));
    }
}

void DriverOutputContainer::decodeDriverOutputs(const google::protobuf::Message *driverMessage)
{
    splitters.clear();
    m_decoding = true;
    struct Done {
        DriverOutputContainer *self;
        ~Done()
        {
            self->m_decoding = false;
            self->refreshSplitterLists();
            emit self->assignmentsChanged();
        }
    } done{this};
    if (!ioContainer || !functionDictionary || !driverMessage) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: missing container, dictionary or driver message";
        return;
    }
    QSet<int> serving;
    const QMap<int, DriverIoDesc const *> outputs = functionDictionary->getDriverOutputDescs();
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
        const int function = it.key();
        const int stored = HF::readFromField(driverMessage, it.value()->name).toInt();
        const int ioId = stored != 0 ? ioContainer->getIoId(IO_DIRECTION_OUTPUT, stored) : 0;
        Io *io = ioContainer->ios.value(ioId, nullptr);

        int splitterIoId = 0;
        if (isSplitter(io) && !serving.contains(ioId)) {
            writeFunctionToOutputs(extractIoIdsFromSplitter(io), function);
            splitterIoId = ioId;
        } else {
            if (isSplitter(io))
                qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: splitter" << stored << "named by two functions; function"
                         << function << "gets a new one";
            else if (io)
                io->function_setExclusive(function);
            splitterIoId = ioContainer->addIo(splitterType);
            if (splitterIoId == 0)
                continue;
        }
        serving.insert(splitterIoId);
        serveFunction(function, splitterIoId);
    }
}
