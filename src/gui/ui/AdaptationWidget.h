#pragma once

#include <QFrame>

class EventCalibrationStatusResp;
class QLabel;
class QPushButton;
class QTimer;

// The modal progress window of an adaptation run: it asks the GCU to start,
// polls the adaptation status every second once the GCU confirmed the start,
// tells the user what to do, and closes when the GCU is idle again.
class AdaptationWidget : public QFrame
{
    Q_OBJECT

public:
    explicit AdaptationWidget(QWidget *parent = nullptr);
    ~AdaptationWidget() override;

    // The GCU confirmed the start.
    void calibrationStarted();
    // One status answer.
    void handleEvent(EventCalibrationStatusResp *event);

    // Set by the main window once it is built; receiver of the requests.
    QObject *commService = nullptr;

    int currentPhase() const { return phase; }
    QString statusText() const;
    bool isPolling() const;
    // Said when an action finds no GCU to send to, and shown in the window
    // when the GCU goes during a run.
    static QString noGcuText();
    static QString gcuLostText();

signals:
    void calibrationCancelled();

public slots:
    void startOutputAdaptation();
    void startControllerAdaptation();
    void eraseConfigurationSegments();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void cancelButtonPressed();
    void requestStatus();
    void gcuConnectionChanged(bool connected);

private:
    void startRun(const QString &title, const QString &text, int startEvent);
    // Whether a GCU is there to send to now; says so (a box titled `title`) when not.
    bool gcuConnected(const QString &title);
    bool m_gcuLost = false;

    QLabel *statusLabel;
    QPushButton *cancelButton;
    int phase = 0;
    QTimer *statusTimer;
};
