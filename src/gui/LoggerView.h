#pragma once

#include <qcustomplot.h>

class Logger;

// Placeholder of the live data logger plot.
class LoggerView : public QCustomPlot
{
    Q_OBJECT

public:
    explicit LoggerView(QWidget *parent = nullptr);

    void populate(Logger *logger);
    void depopulate();

    bool paused() const { return m_paused; }
    bool started() const { return m_started; }

public slots:
    void setDataLoggerStarted(bool started);
    void setPauseLogger();
    void onConnectionStatusChanged(bool connected);

signals:
    void loggerStatusChanged(bool started);

private:
    Logger *m_logger = nullptr;
    bool m_paused = false;
    bool m_started = false;
    QMetaObject::Connection m_connection;
};
