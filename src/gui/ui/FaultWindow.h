#pragma once

#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QPointer>

class DriverIoFunctionDictionary;
class EventFaultGetFaultsResp;
class MapData;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;

// The table of the GCU's faults, with Refresh and Clear. It asks the GCU for
// the list whenever the shared poll timer ticks and whenever it is shown; the
// answers reach it through FaultStatusWidget::handleEvent.
class FaultWindow : public QDialog
{
    Q_OBJECT

public:
    FaultWindow(QObject *commService, QTimer *pollTimer, QWidget *parent = nullptr);
    ~FaultWindow() override;

    void populate(const DriverIoFunctionDictionary *dictionary, const MapData *mapData);
    // Forgets the dictionary and the map model: the application core deletes
    // both before it hands over the next gearbox's.
    void depopulate();

    // Fills the table from the answer; sets *open when a fault is critical.
    void refreshFaultList(EventFaultGetFaultsResp *event, bool *open);

    QTableWidget *faultTable() const { return table; }
    // Once the GCU is gone the list is no longer current: a note above it says
    // when it was read, until the next list arrives.
    void setConnected(bool connected);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void sendGetFaultReq();
    void sendClearFaultReq();

private:
    QString mapOrIoName(unsigned int faultId, unsigned int componentId) const;
    void post(int type);

    QObject *commService;
    QTimer *pollTimer;
    const DriverIoFunctionDictionary *dictionary = nullptr;
    // Guarded: a list that arrives while the model is being replaced must not
    // reach a deleted one.
    QPointer<const MapData> mapData;
    QTableWidget *table;
    QLabel *note;
    QDateTime lastRead;
    QPushButton *refreshButton;
    QPushButton *clearButton;
    QHBoxLayout *buttonLayout;
    QVBoxLayout *mainLayout;
    QMap<int, const char *> faultModes;
    QMap<int, const char *> faultDescriptions;
    QMap<int, const char *> parameterNames;
};
