/*
 * Asks for a log file's path and shows a maximized window titled with it; the title is set once,
 * so choose the path before constructing the viewer.
 */
#include "gui/LogViewer.h"

#include <QFileDialog>

LogContainer::LogContainer(QObject *parent)
    : QObject(parent)
{
}

void LogContainer::readDataFormFile()
{
    fileName = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open log file"), QString(),
                                            QStringLiteral("Log Files (*.log)"));
}

LogViewer::LogViewer(LogContainer *c, QWidget *parent)
    : QWidget(parent, Qt::Window), container(c)
{
    // Closing deletes the viewer, so create it with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(c && !c->fileName.isEmpty() ? c->fileName : QStringLiteral("Log viewer"));
    setWindowState(Qt::WindowMaximized);
}
