/*
 * Presents the container's IOs as a read-only table and keeps views of it in step with the
 * container. Each cell is worked out on request: data() checks the index and the role, and
 * display() reads the value from the IO or from the container's key factories. The container
 * subclass wraps the base class's registration, removal and clear calls in a model reset, so views
 * drop their indexes before the IOs change and read them again afterwards.
 */
#include "io/IoContainerExtender.h"
#include "base/LogCategories.h"

#include "io/Io.h"
#include "io/IoTypeDesc.h"
#include "io/SecondaryKeyFactory.h"
#include "dictionaries/DriverIoFunctionDictionary.h"

#include <QBrush>
#include <QDebug>

namespace {

// One title per column, in the order of the cases in display(). A new column needs a title here, a
// higher count in columns and a case there.
const char *const headers[] = {"io_id", "input ID", "output ID", "DL channel", "IO pin",
                               "CAN bus preset ID", "IO type", "Alias", "Assignment"};
const int columns = 9;
const int centred = int(Qt::AlignHCenter | Qt::AlignVCenter);

} // namespace

IoSummaryModel::IoSummaryModel(IoContainerExtender *container) : QAbstractTableModel(container), container(container)
{
}

int IoSummaryModel::rowCount(const QModelIndex &parent) const
{
    // A table cell has no children, so only the invalid root index reports rows.
    return parent.isValid() ? 0 : container->ios.size();
}

int IoSummaryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant IoSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return centred;
    if (role == Qt::DisplayRole && section >= 0 && section < columns)
        return QString::fromLatin1(headers[section]);
    return QVariant();
}

QVariant IoSummaryModel::data(const QModelIndex &index, int role) const
{
    // display() indexes the key list without a check of its own, so a row at or past the current
    // IO count has to stop here.
    if (!index.isValid() || index.row() >= container->ios.size() || index.column() >= columns)
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole:
        return centred;
    case Qt::ForegroundRole:
        return QBrush(index.column() == 0 ? Qt::green : Qt::white);
    case Qt::BackgroundRole:
        return index.column() == 0 ? QVariant(QBrush(Qt::black)) : QVariant();
    case Qt::DisplayRole:
        return display(index.row(), index.column());
    default:
        return QVariant();
    }
}

QVariant IoSummaryModel::display(int row, int column) const
{
    // QMap keeps its keys sorted, so rows run by ascending io_id: with ids 3, 7 and 12, row 1
    // shows IO 7. The key list is built anew for each cell.
    const int ioId = container->ios.keys().at(row);
    Io *io = container->ios.value(ioId);
    const IO_direction_e direction = io->getDirection();
    // Set by keyOf(), so that an IO without a key gives an empty cell and not a number that looks
    // like a key.
    bool found = false;
    switch (column) {
    case 0:
        return ioId;
    case 1:
        if (direction != IO_DIRECTION_INPUT)
            return QVariant();
        {
            // The braces give key its own scope; without them the later case labels would jump
            // over its initialisation, which C++ rejects.
            const int key = container->inputIdFactory->keyOf(ioId, &found);
            return found ? QVariant(key) : QVariant();
        }
    case 2:
        if (direction != IO_DIRECTION_OUTPUT)
            return QVariant();
        {
            const int key = container->outputIdFactory->keyOf(ioId, &found);
            return found ? QVariant(key) : QVariant();
        }
    case 3:
        return io->getLoggableChannel();
    case 4:
        return io->getPin();
    case 5: {
        const int key = container->canObjectIdFactory->keyOf(ioId, &found);
        return found ? QVariant(key) : QVariant();
    }
    case 6: {
        IoTypeDesc const *type = container->ioTypes.value(io->getTypeId(), nullptr);
        if (!type) {
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: IO type" << io->getTypeId() << "unknown";
            return QVariant();
        }
        return type->name;
    }
    case 7:
        return io->getAlias();
    case 8: {
        QString text;
        for (int function : io->function_getAll()) {
            // Without a function dictionary each function counts as unknown: it is logged and left
            // out, and the loop goes on with the next one.
            DriverIoDesc const *desc = container->driverIoFunctionDictionary
                ? container->driverIoFunctionDictionary->getDriverIoDesc(function)
                : nullptr;
            if (!desc) {
                qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: driver IO function" << function << "unknown";
                continue;
            }
            text += desc->label + QStringLiteral(", ");
        }
        return text;
    }
    default:
        return QVariant();
    }
}

bool IoSummaryModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

// Cells are enabled but neither selectable nor editable, which matches setData() refusing every
// value.
Qt::ItemFlags IoSummaryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// The model is a QObject child of the container, which therefore deletes it. Its constructor only
// stores the pointer, so it can be created while the container is still being built.
IoContainerExtender::IoContainerExtender(const DriverIoFunctionDictionary *driverIoFunctionDictionary,
                                         const IoDictionary *ioDictionary, QObject *parent)
    : IoContainer(driverIoFunctionDictionary, ioDictionary, parent), summary(new IoSummaryModel(this))
{
}

QAbstractItemModel *IoContainerExtender::model() const
{
    return summary;
}

// The base call has to stay between begin and end: views must let go of their indexes before the
// row count changes. The begin and end calls are protected in Qt and reachable here through the
// model's friend declaration.
void IoContainerExtender::removeIo(io_id id)
{
    summary->beginResetModel();
    IoContainer::removeIo(id);
    summary->endResetModel();
}

io_id IoContainerExtender::registerNewIo(Io *io)
{
    summary->beginResetModel();
    // The id is held in a local so that the reset is finished before the caller gets it.
    const io_id id = IoContainer::registerNewIo(io);
    summary->endResetModel();
    return id;
}

io_id IoContainerExtender::registerLoadedIo(Io *io, int storedId, int channel, int canObjectId)
{
    summary->beginResetModel();
    const io_id id = IoContainer::registerLoadedIo(io, storedId, channel, canObjectId);
    summary->endResetModel();
    return id;
}

void IoContainerExtender::clearAll()
{
    summary->beginResetModel();
    IoContainer::clearAll();
    summary->endResetModel();
}
