#include "app/StateTracker.h"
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
    if (enabled && modelDiffersFromGcu) {
        qCDebug(lcApp) << "void StateTracker::setLiveTuningEnabled(bool)"
                       << "Live tuning stays off: the model is not the GCU's";
        enabled = false;
    }
    liveTuningEnabled = enabled;
    emit liveTuningStatusChanged(enabled);
}

void StateTracker::setModelDiffersFromGcu(bool differs)
{
    modelDiffersFromGcu = differs;
    if (!differs)
        liveTuningOffReason.clear();
    if (differs && gcuConnected)
        setLiveTuningEnabled(false);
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
        modelDiffersFromGcu = false;
        liveTuningOffReason.clear();
        emit connectionStatusChanged(false);
    }
}
