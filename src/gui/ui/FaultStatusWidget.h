#pragma once

#include <QLabel>

class DriverIoFunctionDictionary;
class EventFaultGetFaultsResp;
class FaultWindow;
class MapData;
class QTimer;

// The fault count in the status bar. While a GCU is connected it asks for the
// count every second (the same tick makes the fault window ask for the list);
// a left click opens the fault window.
class FaultStatusWidget : public QLabel
{
    Q_OBJECT

public:
    FaultStatusWidget(QObject *commService, QWidget *parent = nullptr);
    ~FaultStatusWidget() override;

    void setActiveFaultCount(int count);
    // A list answer: fills the window, and shows it when a fault is critical.
    void handleEvent(EventFaultGetFaultsResp *event);

    void populate(const DriverIoFunctionDictionary *dictionary, const MapData *mapData);
    void depopulate();

    FaultWindow *getFaultWindow() const { return faultWindow; }
    QTimer *timer() const { return pollTimer; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    void sendFaultCountRequest();
    void connectionStatusChanged(bool connected);

private:
    FaultWindow *faultWindow;
    QTimer *pollTimer;
    QObject *commService;
};
