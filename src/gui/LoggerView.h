#pragma once

#include <qcustomplot.h>

#include <QPointer>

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
    // Guarded: the application core deletes a logger before the view is given the next one.
    QPointer<Logger> m_logger;
    bool m_paused = false;
    bool m_started = false;
    QMetaObject::Connection m_connection;
};
