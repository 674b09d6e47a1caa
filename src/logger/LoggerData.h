#pragma once

#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <ctime>

class DriverIoFunctionDictionary;

// A channel of the older logger model: just its name.
class IoDataLoggerIF
{
public:
    struct Loggable {
        QString name;
    };

protected:
    ~IoDataLoggerIF() = default;
};

class LoggerDataGuiIF : public QObject
{
    Q_OBJECT
public:
    struct ChartData {
        double value = 0;
    };
    using ChartDataMap_t = QMap<int, ChartData>;

    using QObject::QObject;

signals:
    void dataAvailable(time_t x, LoggerDataGuiIF::ChartDataMap_t data);
};

// The older logger model: where each channel is plotted, and a log file with
// a names line. Built with every gearbox selection; the engine that logs is
// Logger.
class LoggerData : public LoggerDataGuiIF
{
    Q_OBJECT
public:
    struct LoggablePlacementDesc {
        int rect = -1;
        // A QCPAxis::AxisType value; kept as int so the core needs no plot headers.
        int axis = 0;
    };

    LoggerData(const DriverIoFunctionDictionary *dictionary, QObject *parent = nullptr);
    ~LoggerData() override;

    void addChannel(int rect, int channel, int axis);
    void removeChannel(int rect, int axis);
    void removeChart(int rect);
    void prependHardcodedChannels(QMap<int, IoDataLoggerIF::Loggable> &channels) const;
    void openLogFile(QList<IoDataLoggerIF::Loggable> loggables);

    QMap<int, LoggablePlacementDesc> placements;
    QString logFilePath() const { return logFile.fileName(); }

private:
    QFile logFile;
    QMap<int, IoDataLoggerIF::Loggable> hardcodedChannels;
    const DriverIoFunctionDictionary *dictionary;
};
