/*
 * Shows a titled window and, on construction, tells the communication service to disconnect.
 */
#include "gui/NewLoaderGUI.h"

#include "comm/CommService.h"
#include "comm/Events.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

NewLoaderGUI::NewLoaderGUI(CommService *commService, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Firmware loader"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Firmware loader"), this));
    if (commService) {
        QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
        // sendEvent() delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(commService, &disconnect);
    }
}
