/*
 * Drives an adaptation run from the user's confirmation to its end. startRun() checks the
 * connection, asks, shows the window and sends the start event; calibrationStarted() then begins
 * polling once a second, and handleEvent() turns each status reply into a label text and a phase.
 * An idle reply during a run closes the window. Cancelling or losing the GCU stops the polling
 * too, and the phase and lost flag are reset each time the window is shown.
 */
#include "gui/ui/AdaptationWidget.h"
#include "base/LogCategories.h"

#include "app/StateTracker.h"
#include "comm/Events.h"
#include "gui/ui/Question.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Progress of a run.
enum Phase {
    // No run is being followed; an idle reply then leaves the window open.
    PhaseIdle = 0,
    // Polling has begun but no reply has changed the phase yet; only from here does the ignition
    // prompt appear.
    PhaseStarted = 1,
    PhaseWaitingIgnition = 2,
    PhaseOutputRunning = 3,
    PhaseWaitingEngine = 4,
    PhaseControllerRunning = 5
};

} // namespace

AdaptationWidget::AdaptationWidget(QWidget *parent)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowIcon(QIcon(QStringLiteral(":/Images/DAZ_window_icon.png")));
    // Blocks the application's other windows while this one is open, so nothing else can be
    // operated during a run.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Adaptation"));
    setFrameShape(QFrame::Box);
    setLineWidth(2);

    statusLabel = new QLabel(QStringLiteral("Starting adaptation..."), this);
    statusLabel->setTextFormat(Qt::PlainText);
    cancelButton = new QPushButton(QStringLiteral("Cancel and Reboot GCU"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel);
    layout->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::pressed, this, &AdaptationWidget::cancelButtonPressed);

    statusTimer = new QTimer(this);
    // In milliseconds. The timer is only started by calibrationStarted(), so the first request
    // goes out one second after that.
    statusTimer->setInterval(1000);
    connect(statusTimer, &QTimer::timeout, this, &AdaptationWidget::requestStatus);
    connect(&StateTracker::instance(), &StateTracker::connectionStatusChanged, this,
            &AdaptationWidget::gcuConnectionChanged);
}

QString AdaptationWidget::noGcuText()
{
    return QStringLiteral("No GCU is connected: nothing was sent. Connect to the GCU first (Device > Connect to GCU).");
}

QString AdaptationWidget::gcuLostText()
{
    return QStringLiteral("The GCU is not connected any more: the adaptation can't be followed.\nConnect to the GCU "
                          "again and check its state before driving.");
}

// Returns true only if a command can be sent now, otherwise warns and returns false. commService
// must be set as well, because the callers send to it right after a true result.
bool AdaptationWidget::gcuConnected(const QString &title)
{
    // Asked at the moment of sending: the GCU may have gone while a question was open.
    if (StateTracker::instance().gcuConnected && commService)
        return true;
    // While this window is hidden, as before a run, the warning belongs to the parent instead.
    QMessageBox box(QMessageBox::Warning, title, noGcuText(), QMessageBox::Ok, isVisible() ? this : parentWidget());
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

void AdaptationWidget::gcuConnectionChanged(bool connected)
{
    // A hidden window needs no update, as the next showEvent() resets it. A reconnection does not
    // bring the old run back either: the lost state stays until the window is shown again.
    if (connected || !isVisible())
        return;
    // Nothing answers any more: the window says so instead of waiting for ever.
    statusTimer->stop();
    phase = PhaseIdle;
    // Makes the button only close the window, in line with its new label.
    m_gcuLost = true;
    statusLabel->setText(gcuLostText());
    cancelButton->setText(QStringLiteral("Close"));
}

AdaptationWidget::~AdaptationWidget() = default;

QString AdaptationWidget::statusText() const
{
    return statusLabel->text();
}

bool AdaptationWidget::isPolling() const
{
    return statusTimer->isActive();
}

// The window is reused for every run, so whatever the last one left behind, such as the "Close"
// label after a lost GCU, is reset here.
void AdaptationWidget::showEvent(QShowEvent *event)
{
    phase = PhaseIdle;
    m_gcuLost = false;
    statusLabel->setText(QStringLiteral("Starting adaptation..."));
    cancelButton->setText(QStringLiteral("Cancel and Reboot GCU"));
    QFrame::showEvent(event);
}

void AdaptationWidget::startRun(const QString &title, const QString &text, int startEvent)
{
    // Checked before asking, so that the user is not asked to confirm a run that can't start, and
    // again after the answer.
    if (!gcuConnected(title))
        return;
    if (!Question::ask(this, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel)
        || !gcuConnected(title))
        return;
    // Must come before the start event: showEvent() sets the phase to idle and would undo a
    // calibrationStarted() that came first.
    show();
    QEvent e(CustomEvent::type(CustomEvent::Type(startEvent)));
    QCoreApplication::sendEvent(commService, &e);
}

void AdaptationWidget::startOutputAdaptation()
{
    startRun(QStringLiteral("Output Adaptation"),
             QStringLiteral("Please make sure that:\n- Battery is fully charged\n- IGNITION and power to solenoids "
                            "and GCU is turned ON\n(Read DAZ WIKI for more details)"),
             CustomEvent::CalibrationStartOutputs);
}

void AdaptationWidget::startControllerAdaptation()
{
    startRun(QStringLiteral("Controller Adaptation"),
             QStringLiteral("Please make sure that:\n- Engine is running\n- Idle is STABLE\n- BRAKE is applied\n"
                            "- 8HP/6HP: Engage D or M mode\nDual Clutch adaptation time: approx 10-15 min\n"
                            "8HP/6HP adaptation time: approx 10 min\n(Read DAZ WIKI for more details)"),
             CustomEvent::CalibrationStartControllers);
}

void AdaptationWidget::eraseConfigurationSegments()
{
    if (!gcuConnected(QStringLiteral("Erase adaptation memory")))
        return;
    const bool yes = Question::ask(
        this, QMessageBox::Question, QStringLiteral("Erase adaptation memory"),
        QStringLiteral("Are you sure you want clear all adaptations?\n(Read DAZ WIKI for more details)"),
        QMessageBox::Yes | QMessageBox::Cancel);
    // Without a GCU nothing is erased, and so nothing is to be rebooted.
    if (!yes || !gcuConnected(QStringLiteral("Erase adaptation memory")))
        return;
    QEvent e(CustomEvent::type(CustomEvent::EraseAdaptations));
    QCoreApplication::sendEvent(commService, &e);
    // The same signal as the cancel button's, so whoever handles it treats a finished erase like a
    // cancelled run.
    emit calibrationCancelled();
    statusTimer->stop();
    close();
}

// Has to be called once the run has started: without it no status is requested, and an idle reply
// would not close the window.
void AdaptationWidget::calibrationStarted()
{
    phase = PhaseStarted;
    statusTimer->start();
}

void AdaptationWidget::requestStatus()
{
    // Posted, not sent, so the timer slot returns at once; the queue takes ownership of the event.
    if (commService)
        QCoreApplication::postEvent(commService, new QEvent(CustomEvent::type(CustomEvent::CalibrationStatusReq)));
}

// Replies arrive about once a second and often repeat the last status, so each case must bear
// being run again.
void AdaptationWidget::handleEvent(EventCalibrationStatusResp *event)
{
    const int status = int(event->payload.status());
    qCDebug(lcGui) << QTime::currentTime().toString() << "adaptation status" << status;
    switch (status) {
    case DriverCalibrationStatusResp::Idle:
        // Idle ends a run only if one was being followed. With output adaptation running (phase
        // 3), it sets phase 0, stops the timer and closes; a second idle reply then does nothing.
        if (phase != PhaseIdle) {
            phase = PhaseIdle;
            statusTimer->stop();
            close();
        }
        break;
    case DriverCalibrationStatusResp::OutputWaiting:
        // Accepted only as the first step, so later repeats leave label and phase alone.
        if (phase == PhaseStarted) {
            statusLabel->setText(QStringLiteral("Turn on ignition"));
            phase = PhaseWaitingIgnition;
        }
        break;
    case DriverCalibrationStatusResp::OutputAdaptation:
        // Taken from any phase, so the display is right even if the waiting status fell between
        // two polls.
        statusLabel->setText(QStringLiteral("Output adaptation in progress..."));
        phase = PhaseOutputRunning;
        break;
    case DriverCalibrationStatusResp::ControlerWaiting:
        statusLabel->setText(QStringLiteral("Start the engine and hold the brake pedal"));
        phase = PhaseWaitingEngine;
        break;
    case DriverCalibrationStatusResp::ControlerAdaptation:
        statusLabel->setText(QStringLiteral("Controller adaptation in progress... Please hold the brake pedal!"));
        phase = PhaseControllerRunning;
        break;
    default:
        break;
    }
}

// Ends the run on this side at once, without waiting for a reply. Polling stops after the signal
// has been emitted, and the window closes in either case.
void AdaptationWidget::cancelButtonPressed()
{
    phase = PhaseIdle;
    // A GCU that is gone can't be rebooted: the window only closes.
    if (!m_gcuLost)
        emit calibrationCancelled();
    statusTimer->stop();
    close();
}
