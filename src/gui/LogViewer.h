#pragma once

#include <QObject>
#include <QWidget>

// Placeholder of a parsed log file.
class LogContainer : public QObject
{
    Q_OBJECT

public:
    explicit LogContainer(QObject *parent = nullptr);
    // Asks for a log file and reads it; a cancelled choice leaves it empty.
    void readDataFormFile();

    QString fileName;
};

// Placeholder of the offline log viewer window.
class LogViewer : public QWidget
{
    Q_OBJECT

public:
    LogViewer(LogContainer *container, QWidget *parent = nullptr);

    LogContainer *container;
};
