#include "gui/LoggerView.h"

#include "app/AppManager.h"

#include <QDebug>

LoggerView::LoggerView(QWidget *parent)
    : QCustomPlot(parent)
{
}

void LoggerView::populate(Logger *logger)
{
    depopulate();
    m_logger = logger;
    m_connection = connect(&AppManager::st, &StateTracker::connectionStatusChanged, this,
                           &LoggerView::onConnectionStatusChanged);
}

void LoggerView::depopulate()
{
    disconnect(m_connection);
    m_logger = nullptr;
}

void LoggerView::setDataLoggerStarted(bool started)
{
    // Logging needs a logger and a GCU; without them it stays off.
    m_started = started && m_logger && AppManager::st.gcuConnected;
    emit loggerStatusChanged(m_started);
}

void LoggerView::setPauseLogger()
{
    if (!isVisible())
        return;
    m_paused = !m_paused;
    qDebug() << "LoggerView::setPauseLogger: paused" << m_paused;
}

void LoggerView::onConnectionStatusChanged(bool connected)
{
    if (!connected && m_started) {
        m_started = false;
        emit loggerStatusChanged(false);
    }
}
