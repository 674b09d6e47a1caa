#include "gui/ui/FaultStatusWidget.h"

#include "app/ui/AppManager.h"
#include "comm/Events.h"
#include "gui/ui/FaultWindow.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>

FaultStatusWidget::FaultStatusWidget(QObject *commService, QWidget *parent)
    : QLabel(parent)
    , commService(commService)
{
    // Part of the status bar next to texts from the GCU: never rich text.
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("Faults: -"));
    pollTimer = new QTimer(this);
    pollTimer->setInterval(1000);
    faultWindow = new FaultWindow(commService, pollTimer, this);
    connect(pollTimer, &QTimer::timeout, this, &FaultStatusWidget::sendFaultCountRequest);
    connect(&AppManager::st, &StateTracker::connectionStatusChanged, this,
            &FaultStatusWidget::connectionStatusChanged);
    // The main window builds its status bar when first needed, which may be
    // while a GCU is connected already (even while that is being announced).
    if (AppManager::st.gcuConnected)
        pollTimer->start();
}

FaultStatusWidget::~FaultStatusWidget() = default;

void FaultStatusWidget::connectionStatusChanged(bool connected)
{
    if (connected)
        pollTimer->start();
    else
        pollTimer->stop();
    faultWindow->setConnected(connected);
}

void FaultStatusWidget::sendFaultCountRequest()
{
    if (commService)
        QCoreApplication::postEvent(commService, new QEvent(CustomEvent::type(CustomEvent::FaultCountReq)));
}

void FaultStatusWidget::setActiveFaultCount(int count)
{
    setText(QStringLiteral("Faults: %1").arg(count));
}

void FaultStatusWidget::handleEvent(EventFaultGetFaultsResp *event)
{
    bool open = false;
    faultWindow->refreshFaultList(event, &open);
    if (open)
        faultWindow->show();
}

void FaultStatusWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        faultWindow->show();
}

void FaultStatusWidget::populate(const DriverIoFunctionDictionary *dictionary, const MapData *mapData)
{
    faultWindow->populate(dictionary, mapData);
}

void FaultStatusWidget::depopulate()
{
    faultWindow->depopulate();
}
