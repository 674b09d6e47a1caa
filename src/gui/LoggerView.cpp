#include "gui/LoggerView.h"

#include "app/AppManager.h"
#include "logger/Logger.h"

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
    const bool wasStarted = m_started;
    m_started = started && m_logger && AppManager::st.gcuConnected;
    if (m_logger && m_started && !wasStarted)
        m_logger->startLogging();
    else if (m_logger && !m_started && wasStarted)
        m_logger->stopLogging();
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
    // A lost GCU ends the run; the logger closes its file either way.
    if (!connected && m_logger)
        m_logger->stopLogging();
    if (!connected && m_started) {
        m_started = false;
        emit loggerStatusChanged(false);
    }
}
