/*
 * Turns button clicks, timer ticks and the showing of the window into fault requests, and turns
 * each answer into table rows. Requests are posted to the communication service and nothing here
 * waits for them; the answer arrives later through refreshFaultList(). Codes become text through
 * the FaultTexts tables, while the last column also needs the dictionary and map data from
 * populate(), either of which may be null. refreshFaultList() records when a list came, and
 * setConnected() shows that time once the link is gone.
 */
#include "gui/ui/FaultWindow.h"
#include "base/LogCategories.h"

#include "comm/Events.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "gui/FaultTexts.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

// The key is 64 bits wide so that signed modes and unsigned ids both arrive unchanged; a key that
// is not in the table gives an empty text.
QString textOf(const QMap<int, const char *> &table, qint64 key)
{
    // Without this check an id such as 4294967295 would turn into -1 in the cast and could match
    // the wrong entry.
    if (key < INT_MIN || key > INT_MAX)
        return QString();
    return QString::fromLatin1(table.value(int(key), ""));
}

bool isMapFault(unsigned int id) { return id >= 49 && id <= 56; }
// Shares no id with isMapFault(), so the order of the two tests in mapOrIoName() does not matter.
bool isInputFault(unsigned int id) { return (id >= 1 && id <= 13) || id == 257 || id == 258; }

} // namespace

FaultWindow::FaultWindow(QObject *commService, QTimer *pollTimer, QWidget *parent)
    : QDialog(parent)
    , commService(commService)
    , pollTimer(pollTimer)
    , faultModes(FaultTexts::modes())
    , faultDescriptions(FaultTexts::descriptions())
    , parameterNames(FaultTexts::parameterNames())
{
    refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    clearButton = new QPushButton(QStringLiteral("Clear"), this);
    connect(refreshButton, &QPushButton::clicked, this, &FaultWindow::sendGetFaultReq);
    connect(clearButton, &QPushButton::clicked, this, &FaultWindow::sendClearFaultReq);
    // The tick does not depend on visibility, so lists are also requested and filled in while the
    // window is hidden. Without a timer only Refresh and showing the window ask.
    if (pollTimer)
        connect(pollTimer, &QTimer::timeout, this, &FaultWindow::sendGetFaultReq);

    table = new QTableWidget(this);
    table->setMinimumSize(700, 300);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    note = new QLabel(this);
    note->setObjectName(QStringLiteral("lastReadNote"));
    note->setTextFormat(Qt::PlainText);
    note->setStyleSheet(QStringLiteral("font-weight: bold;"));
    note->hide();

    buttonLayout = new QHBoxLayout();
    buttonLayout->addWidget(clearButton);
    buttonLayout->addWidget(refreshButton);
    mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(note);
    mainLayout->addWidget(table);
    mainLayout->addLayout(buttonLayout);
}

FaultWindow::~FaultWindow() = default;

void FaultWindow::populate(const DriverIoFunctionDictionary *dictionary, const MapData *mapData)
{
    this->dictionary = dictionary;
    this->mapData = mapData;
}

void FaultWindow::depopulate()
{
    // Unlike mapData this is a plain pointer that does not clear itself, so it must be reset
    // before another list is looked up.
    dictionary = nullptr;
    mapData = nullptr;
}

void FaultWindow::post(int type)
{
    // The event queue takes ownership of the event, so it must be on the heap. Without a service
    // the request is dropped silently.
    if (commService)
        QCoreApplication::postEvent(commService, new QEvent(CustomEvent::type(CustomEvent::Type(type))));
}

void FaultWindow::sendGetFaultReq()
{
    post(CustomEvent::FaultGetFaultsReq);
}

void FaultWindow::sendClearFaultReq()
{
    // The table is left as it is; its rows change only when the next list arrives.
    post(CustomEvent::FaultCleanFaults);
}

void FaultWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    sendGetFaultReq();
}

QString FaultWindow::mapOrIoName(unsigned int faultId, unsigned int componentId) const
{
    if (isMapFault(faultId)) {
        // The component is the map's tuner id.
        if (!mapData)
            return QString::number(componentId);
        // An id too large for an int becomes -1 instead of wrapping round to some other tuner id.
        const int tunerId = componentId > unsigned(INT_MAX) ? -1 : int(componentId);
        const map_id id = mapData->getMapIdFromProtoId(tunerId);
        const MapConfGuiIF *map = id > 0 ? mapData->map(id) : nullptr;
        if (!map || !map->desc()) {
            qCDebug(lcGui) << "there is no map with this component id " << componentId;
            return QString();
        }
        return map->desc()->mapLabel;
    }
    if (isInputFault(faultId)) {
        // The component is a driver IO function number.
        if (dictionary && componentId <= unsigned(INT_MAX)) {
            const QString label = dictionary->getIoLabelByNumber(int(componentId));
            // Only a null label falls through to the parameter names; one that is empty but not
            // null is returned as it is.
            if (!label.isNull())
                return label;
        }
        return textOf(parameterNames, componentId);
    }
    return QStringLiteral("None");
}

void FaultWindow::setConnected(bool connected)
{
    if (connected)
        return; // the note stays until a list of this connection arrives
    // lastRead is never reset, so after a reconnection that brought no list the note still gives
    // the time of the earlier one.
    note->setText(lastRead.isValid()
                      ? QStringLiteral("GCU not connected: the list below was last read at %1.")
                            .arg(lastRead.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      : QStringLiteral("GCU not connected: no fault list was read."));
    note->show();
}

void FaultWindow::refreshFaultList(EventFaultGetFaultsResp *event, bool *open)
{
    lastRead = QDateTime::currentDateTime();
    note->hide();
    const FaultGetFaultsResp &answer = event->payload;
    const int n = answer.faults_size();
    table->clearContents();
    if (n == 0) {
        // Nothing stale may stay on screen once the GCU reports no faults.
        table->setRowCount(0);
        // *open is left untouched here, as it is for a list without critical faults, so the caller
        // has to initialise it.
        return;
    }
    // The size is set before the cells are filled, because setItem() needs an existing row and
    // column.
    table->setRowCount(n);
    table->setColumnCount(8);
    table->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Mode"), QStringLiteral("Category"),
                                      QStringLiteral("Fault Id"), QStringLiteral("Component Id"),
                                      QStringLiteral("Description"), QStringLiteral("Parameters"),
                                      QStringLiteral("Map/Io name")});
    for (int row = 0; row < n; ++row) {
        const FaultItem &fault = answer.faults(row);
        QString type;
        if (fault.type() == 1)
            type = QStringLiteral("Warning");
        else if (fault.type() == 2)
            type = QStringLiteral("Fault");
        QString parameters;
        if (fault.parameters_size() == 0) {
            parameters = QStringLiteral("None");
        } else {
            for (int p : fault.parameters())
                parameters += QStringLiteral("%1, ").arg(p);
        }
        const QStringList cells = {
            type,
            textOf(faultModes, fault.mode()),
            QString::number(fault.category()),
            QString::number(fault.faultid()),
            QString::number(fault.componentid()),
            textOf(faultDescriptions, fault.faultid()),
            parameters,
            mapOrIoName(fault.faultid(), fault.componentid()),
        };
        // The mode decides this, not the type, so a warning can be critical too.
        const bool critical = fault.mode() == FaultTexts::CriticalMode;
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            if (critical) {
                QFont font = item->font();
                font.setWeight(75);
                item->setFont(font);
                item->setForeground(Qt::red);
            }
            // The table takes ownership of the item.
            table->setItem(row, column, item);
        }
        if (critical && open)
            *open = true;
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}
