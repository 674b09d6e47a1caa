#pragma once

// Shared pieces of the IO editing tests: a receiver that keeps the IO tuner
// requests posted to it, a switch for the live tuning flag, and a debug line
// catcher.

#include "DebugLines.h"

#include "app/ui/AppManager.h"
#include "comm/Events.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QStringList>

struct TunerRequest {
    uint inputId = 0;
    uint paramId = 0;
    int value = 0;
    bool operator==(const TunerRequest &o) const
    {
        return inputId == o.inputId && paramId == o.paramId && value == o.value;
    }
};
Q_DECLARE_METATYPE(TunerRequest)

inline char *toString(const TunerRequest &r)
{
    return qstrdup(QStringLiteral("{input %1, param %2, value %3}").arg(r.inputId).arg(r.paramId).arg(r.value)
                       .toUtf8().constData());
}

// Keeps every IO tuner request posted to it, and counts other requests.
class TunerRecorder : public QObject
{
public:
    QList<TunerRequest> requests;
    int otherRequests = 0;
    bool event(QEvent *e) override
    {
        if (int(e->type()) == CustomEvent::IoTunerSetInputParamReq) {
            const auto *ev = static_cast<EventIoTunerSetInputParamReq *>(e);
            requests << TunerRequest{ev->payload.inputid(), ev->payload.paramid(), ev->payload.value()};
            return true;
        }
        if (int(e->type()) >= CustomEvent::First && int(e->type()) <= CustomEvent::Last) {
            ++otherRequests;
            return true;
        }
        return QObject::event(e);
    }
    // Posted requests arrive from the event loop.
    void deliver() { QCoreApplication::sendPostedEvents(this); }
};

// Sets the link state as a connected GCU with live tuning on or off would
// (the tracker refuses live tuning without a connection).
inline void setLiveTuning(bool on)
{
    AppManager::st.gcuConnected = on;
    AppManager::st.liveTuningEnabled = on;
}
