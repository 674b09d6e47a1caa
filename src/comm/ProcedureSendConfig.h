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
class ProcedureSendConfig : public QObject
{
    Q_OBJECT

public:
    // Step time-outs; the defaults are the product's.
    struct Timeouts {
        int eraseMs = 600;
        int segmentMs = 5000; // write, read-back and rewrites of one segment together
    };

    ProcedureSendConfig(const std::string &templateConfig, const std::string &userConfig,
                        CommService *commService, QObject *parent = nullptr);
    ProcedureSendConfig(const std::string &templateConfig, const std::string &userConfig,
                        CommService *commService, QObject *parent, Timeouts timeouts);
    ~ProcedureSendConfig() override;

    bool compareConfigurations(const ReadConfigurationResp *readBack, const std::string &sent) const;

    int currentState() const { return state; }

    // Appended to the failure reason once the user segment has been erased.
    static const QString UserSegmentErasedNote;
    // Appended when the first erase went unanswered.
    static const QString UserSegmentMayBeErasedNote;
    // After a failure: whether the GCU may be left without a user configuration.
    bool userSegmentMayBeErased() const;

signals:
    void success();
    void failure(QString reason);

private slots:
    void responseReceived(QByteArray responseArr);
    void stateTimeout();
    void linkEnded(const QString &reason);

private:
    void fail(const QString &reason);
    // The time of the step under way: the erases', or the segment's.
    int stepBudgetMs() const { return state <= 1 ? timeouts.eraseMs : timeouts.segmentMs; }
    void startStep();

    int state = 0;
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
