#pragma once

// Shared pieces of the application core tests: a home folder of their own,
// the map descriptions beside the test program, a watcher that answers modal
// dialogs, and one application session (manager, window, model).

#include "ProgramEnvironment.h"

#include "app/DataFolder.h"
#include "app/ui/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/StatusBarWidget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Answers every modal dialog that comes up: a message box is recorded
// ("title | text") and closed with the first of the preferred buttons it
// has; an item chooser gets `choice` and is accepted; anything else is
// rejected.
class ModalWatcher : public QObject
{
    Q_OBJECT
public:
    QStringList seen;
    QString choice;
    bool cancelChooser = false;
    QStringList preferredButtons{QStringLiteral("Yes"), QStringLiteral("OK")};

    ModalWatcher()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &ModalWatcher::poll);
        timer.start();
    }

    bool sawText(const QString &part) const
    {
        for (const QString &s : seen)
            if (s.contains(part))
                return true;
        return false;
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            seen << box->windowTitle() + QStringLiteral(" | ") + box->text();
            for (const QString &wanted : qAsConst(preferredButtons)) {
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text().remove(QLatin1Char('&')) == wanted) {
                        b->click();
                        return;
                    }
                }
            }
            box->reject();
        } else if (auto *input = qobject_cast<QInputDialog *>(w)) {
            seen << QStringLiteral("chooser | ") + input->windowTitle();
            if (cancelChooser) {
                input->reject();
                return;
            }
            input->setTextValue(choice);
            input->accept();
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
        }
    }

    QTimer timer;
};

// One run of the program's core: the manager with a fresh catalogue.
class Session
{
public:
    explicit Session(const QString &startupFile = QString())
        : app(new AppManager(buildGearboxCatalogue(), startupFile, nullptr))
    {
    }
    ~Session() { delete app; }

    GUI *gui() const { return app->mainWindow(); }

    void select(const QString &gearbox)
    {
        const int index = app->gearboxIndexOf(gearbox);
        QVERIFY2(index >= 0, qPrintable(gearbox));
        app->reinitializeAllData(index);
    }

    // The first generation the gearbox offers; -1 without one.
    int firstGeneration() const
    {
        const GearboxDescriptor *g = app->selectedGearbox();
        return g && !g->generalConfData.generations.isEmpty() ? g->generalConfData.generations.firstKey() : -1;
    }

    // As typed: only the user's edits reach the model.
    void setDescription(const QString &text)
    {
        QLineEdit *edit = gui()->generalConfWidget->deviceDescEdit;
        edit->selectAll();
        if (text.isEmpty())
            edit->del();
        else
            edit->insert(text);
    }
    QString description() const
    {
        return gui()->generalConfWidget ? gui()->generalConfWidget->deviceDescEdit->text() : QString();
    }
    QString status(DriverWidgetStatus_e box) const
    {
        QLabel *l = gui()->statusBarWidget->statusLabels.value(box, nullptr);
        return l ? l->text() : QString();
    }

    // The model as the GCU would get it (length-prefixed image).
    QByteArray image() const
    {
        const std::string bytes = app->encodeConfigData().SerializeAsString();
        QByteArray out(4, 0);
        const quint32 n = quint32(bytes.size());
        for (int i = 0; i < 4; ++i)
            out[i] = char((n >> (8 * i)) & 0xff);
        return out + QByteArray(bytes.data(), int(bytes.size()));
    }

    AppManager *app;
};

// Chooses the option of that value in a numeric combo, as a user does.
inline bool pickOption(ComboNumericWidget *combo, int value)
{
    const int index = combo->optionMap.keys().indexOf(value);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return combo->numericValue == value;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every file below `folder`, as absolute paths.
inline QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// The test's own home folder with a "Documents" folder, and the map
// descriptions beside the test program (where the program keeps them).
inline bool prepareEnvironment(QTemporaryDir &home)
{
    return makeHome(home) && placeMapDescriptions();
}
