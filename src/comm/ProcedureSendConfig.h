#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <string>

class CommService;
class QTimer;
class ReadConfigurationResp;

// Writes a configuration to the GCU: erase the user segment, erase the
// template segment, write the template and read it back, then write the user
// image and read it back. One request is outstanding at a time; a read-back
// that differs is rewritten at most twice. While the procedure exists the
// link drops every request event and hands configuration answers to it.
//
// The GCU answers in the order it was asked, and may still owe answers to
// what the suite asked before (the read at connection, a map tuner start,
// last used points, the firmware id of an upload that gave up): the erase
// would wait behind them, on its own clock. So the procedure first asks the
// firmware id, which every GCU answers, and erases only once the answer to
// that very request proves everything before it answered. Each step takes
// the answer to its own request only.
class ProcedureSendConfig : public QObject
{
    Q_OBJECT

public:
    // Step time-outs; the defaults are the product's.
    struct Timeouts {
        int eraseMs = 600;
        int segmentMs = 5000; // write, read-back and rewrites of one segment together
        // For the answers still owed and the firmware id behind them: the
        // suite itself waits up to 5 s for one answer.
        int inStepMs = 10000;
    };

    ProcedureSendConfig(const std::string &templateConfig, const std::string &userConfig,
                        CommService *commService, QObject *parent = nullptr);
    ProcedureSendConfig(const std::string &templateConfig, const std::string &userConfig,
                        CommService *commService, QObject *parent, Timeouts timeouts);
    ~ProcedureSendConfig() override;

    bool compareConfigurations(const ReadConfigurationResp *readBack, const std::string &sent) const;

    // InStepState until the GCU has answered everything asked before the
    // upload; then the steps, 0 (the user segment's erase) to 5.
    static constexpr int InStepState = -1;
    int currentState() const { return state; }

    // Appended to the failure reason once the user segment has been erased.
    static const QString UserSegmentErasedNote;
    // Appended when the first erase went unanswered.
    static const QString UserSegmentMayBeErasedNote;
    // After a failure: whether the GCU may be left without a user configuration.
    bool userSegmentMayBeErased() const;
    // After a failure: whether it came before anything that changes the GCU
    // was asked (while waiting for the GCU to be in step).
    bool gcuLeftUntouched() const { return finished && state == InStepState; }

signals:
    void success();
    void failure(QString reason);

private slots:
    void requestAnswered(quint64 request, const QByteArray &responseArr);
    void stateTimeout();
    void linkEnded(const QString &reason);

private:
    void fail(const QString &reason);
    void releaseLink();
    // The time of the step under way: the wait for the GCU to be in step,
    // the erases', or the segment's.
    int stepBudgetMs() const
    {
        return state == InStepState ? timeouts.inStepMs : state <= 1 ? timeouts.eraseMs : timeouts.segmentMs;
    }
    void startStep();

    int state = 0;
    // The link's id of the request whose answer the step waits for.
    quint64 awaited = 0;
    std::string templateConfig;
    std::string userConfig;
    QPointer<CommService> commService;
    QTimer *stepTimer = nullptr;
    int userRetries = 0;
    int templateRetries = 0;
    bool finished = false;
    bool userSegmentTouched = false;
    Timeouts timeouts;
    bool stepRestarted = false;

    static const QMap<int, int> expectedResponse;
};
