#include "app/StateTracker.h"
#include "app/GcuContent.h"
#include "app/LogCategories.h"

#include <QDebug>

// The single tracker lives in the core library, so code without the
// application manager (the link, models, tests) reaches it too.
StateTracker &StateTracker::instance()
{
    static StateTracker tracker;
    return tracker;
}

void StateTracker::setLiveTuningEnabled(bool enabled)
{
    if (!gcuConnected) {
        qCDebug(lcApp) << "void StateTracker::setLiveTuningEnabled(bool)"
                 << "Cannot enable live tuning while GCU is disconnected!";
        return;
    }
    if (enabled && !liveTuningMayComeOn()) {
        qCDebug(lcApp) << "void StateTracker::setLiveTuningEnabled(bool)"
                       << "Live tuning stays off:" << liveTuningOffReason();
        enabled = false;
    }
    liveTuningEnabled = enabled;
    emit liveTuningStatusChanged(enabled);
}

void StateTracker::setGcuContent(const GcuContent *content)
{
    m_content = content;
}

bool StateTracker::liveTuningMayComeOn() const
{
    return !m_content || m_content->liveTuningAllowed();
}

QString StateTracker::liveTuningOffReason() const
{
    return m_content ? m_content->offReason() : QString();
}

QString StateTracker::liveTuningWayBack() const
{
    return m_content ? m_content->wayBack() : QString();
}

const QString StateTracker::OffSendOrDownloadText = QStringLiteral("Live tuning OFF - send or download");
const QString StateTracker::OffSendOrLiveReadText = QStringLiteral("Live tuning OFF - send or live read");

QString StateTracker::liveTuningOffLabel() const
{
    return m_content && m_content->runningMapsMayBeTaken() ? OffSendOrLiveReadText : OffSendOrDownloadText;
}

bool StateTracker::liveReadsMayBeTaken() const
{
    return liveTuningEnabled || (gcuConnected && m_content && m_content->runningMapsMayBeTaken());
}

void StateTracker::setGcuConnected(bool connected)
{
    if (connected) {
        gcuConnected = true;
        emit connectionStatusChanged(true);
        setLiveTuningEnabled(true);
    } else {
        setLiveTuningEnabled(false);
        gcuConnected = false;
        emit connectionStatusChanged(false);
    }
}
