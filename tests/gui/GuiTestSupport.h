#pragma once

// Doubles for the main window's neighbours: a link that records the events it
// receives and a desktop shell that records what it was asked to open.

#include "gui/ui/Shell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class EventRecorder : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() >= QEvent::Type(1000) && e->type() < QEvent::Type(1100)) {
            types << int(e->type());
            return true;
        }
        return QObject::event(e);
    }
    QList<int> types;
};

class RecordingShell : public ShellIF
{
public:
    RecordingShell() { Shell::setInstance(this); }
    ~RecordingShell() override { Shell::setInstance(nullptr); }
    void openUrl(const QUrl &url) override { urls << url; }
    bool showFolder(const QString &path) override { folders << path; return true; }
    QList<QUrl> urls;
    QStringList folders;
};
