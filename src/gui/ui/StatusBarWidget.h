#pragma once

#include "app/MainWindowIF.h"
#include "gui/StatusBarDictionariesManager.h"
#include "logger/Logger.h"
#include "maps/MapData.h"

#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QString>
#include <QVector>

class DriverIoFunctionDictionary;
class ElidingLabel;
class MessageLabel;
class FaultStatusWidget;
class GearboxDescriptor;
class QLabel;
class QProgressBar;
class QTimer;
class QVBoxLayout;
class QWidget;

// The main window's status bar: live values of the gearbox driver on the
// left, refreshed every 100 ms from the logger's newest samples; the setup's
// status texts, four round status boxes and the fault count on the right.
// Status texts are written directly by the application core, the link and
// the main window through statusLabels; they are plain text, since they show
// what a GCU or a file reports.
class StatusBarWidget : public QStatusBar
{
    Q_OBJECT

public:
    StatusBarWidget(QObject *comm, QWidget *parent = nullptr);
    ~StatusBarWidget() override;

    void populate(LoggableContainer *container, const DriverIoFunctionDictionary *dictionary,
                  const MapData *mapData, const GearboxDescriptor *gearbox);
    void depopulate();

    // Driver IO function ids of the values shown.
    enum Function {
        FnEngineRpm = 10,
        FnCurrentGear = 132,
        FnGearboxMode = 133,
        FnTransmissionTemperature = 135,
        FnEngineTorque = 140,
        FnVehicleSpeed = 142,
        FnClutchPressureA = 160,
        FnClutchPressureB = 161,
        FnAdaptationGear = 181,
        FnClShiftMode = 190
    };
    static constexpr int ClutchPressureMax = 2150;

    QMap<int, QLabel *> liveValueLabels;
    QMap<DriverWidgetStatus_e, QLabel *> statusLabels;
    QMap<int, QProgressBar *> clutchPressureBars;
    QWidget *clutchBox;
    QVBoxLayout *clutchLayout;
    QLabel *takeUpLabel;
    QLabel *adaptationLabel;
    QLabel *connectionLabel;
    // Shown while a GCU is connected but live tuning is off (after a file
    // was loaded): edits no longer reach the GCU, and how to resume.
    QLabel *liveTuningNote;
    // In its place while live tuning is on and the GCU runs live edits it has
    // not stored: for as long as that is true, with the whole in its tooltip.
    QLabel *unstoredNote;
    QLabel *clShiftLabel;
    FaultStatusWidget *faultStatusWidget;
    QTimer *refreshTimer;
    QVBoxLayout *statusColumnLayout;
    StatusBarDictionariesManager dictionaries;
    // Guarded: the application core replaces both models on a gearbox change.
    QPointer<LoggableContainer> loggableContainer;
    // Written by the application manager after population.
    QPointer<const MapData> mapData;
    QMap<QString, int> liveValueFunctions;
    QMap<QString, int> clutchFunctions;
    QMap<QString, DriverWidgetStatus_e> statusKeys;

    bool liveDataShown() const { return !m_noLiveData; }

public slots:
    void LoggerDataRequest();
    void createClutchPressureBars();
    // The GCU is gone: every live value shows "-" until liveDataArrived(),
    // since the last samples no longer describe the car.
    void showNoLiveData();
    // New samples from the GCU: the values are shown again from the next refresh.
    void liveDataArrived();

public:
    // What the "Mode" box shows for a gearbox mode value: the option of the
    // gearbox mode map, or the value itself without such a map.
    QString modeText(const QVariant &value) const;
    // Bar position of a clutch pressure sample: rounded, within the bar's range; 0 without a sample.
    static int clutchBarValue(const QVariant &value);

    // The message as shown beside the live values, its lines joined by line
    // breaks: over the lines the bar's height holds, a path shortened in its
    // middle and the end cut with an ellipsis only where it does not fit;
    // its tooltip is the whole message.
    QString shownMessage() const;
    QString messageTip() const;
    MessageLabel *messageLabel;
    // Room a message keeps however narrow the screen.
    static constexpr int MessageMinimumWidth = 160;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void keepLiveValuesBeside(const QString &message);

private:
    void showLiveTuningState();
    void showUnstoredLiveEdits();
    bool m_noLiveData = false;
    bool m_clutchShown = true;
    bool isLeftHandWidget(const QWidget *w) const;
    void showStatus(QLabel *label, int code, dictionaries_e dictionary);
    // Where the bar's boxes stood, and the heights they asked for, at its
    // last layout.
    QVector<QPair<QRect, int>> placesOfBoxes() const;
    QVector<QPair<QRect, int>> m_laidOut;
};
