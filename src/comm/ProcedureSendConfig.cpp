#include "comm/ProcedureSendConfig.h"
#include "base/LogCategories.h"

#include "comm/CommService.h"
#include "comm/ConfigSegments.h"

#include "commands.pb.h"

#include <QDebug>
#include <QTimer>

#include <cstdio>

const QString ProcedureSendConfig::UserSegmentErasedNote =
    QStringLiteral("; the GCU has no user configuration until the next successful upload");
const QString ProcedureSendConfig::UserSegmentMayBeErasedNote =
    QStringLiteral("; the user segment may already be erased: the GCU may have no user configuration "
                   "until the next successful upload");

const QMap<int, int> ProcedureSendConfig::expectedResponse = {
    {InStepState, Response::kFirmwareId}, {0, Response::kEraseConfiguration}, {1, Response::kEraseConfiguration},
    {2, Response::kWriteConfiguration}, {3, Response::kReadConfiguration},
    {4, Response::kWriteConfiguration}, {5, Response::kReadConfiguration},
};

namespace {

// The segment each step's answer must name.
int segmentOfStep(int step)
{
    return (step == 0 || step == 4 || step == 5) ? SEGMENT_USER : SEGMENT_TEMPLATE;
}

void hexDump(const std::string &bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::printf("%02X%c", unsigned(uchar(bytes[i])), (i % 16 == 15) ? '\n' : ' ');
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

ProcedureSendConfig::ProcedureSendConfig(const std::string &templateConfig, const std::string &userConfig,
                                         CommService *commService, QObject *parent)
    : ProcedureSendConfig(templateConfig, userConfig, commService, parent, Timeouts())
{
}

ProcedureSendConfig::ProcedureSendConfig(const std::string &templateConfig_, const std::string &userConfig_,
                                         CommService *commService_, QObject *parent, Timeouts timeouts_)
    : QObject(parent)
    , templateConfig(templateConfig_)
    , userConfig(userConfig_)
    , commService(commService_)
    , timeouts(timeouts_)
{
    commService->m_procedureActive = true;
    connect(commService, &CommService::requestAnswered, this, &ProcedureSendConfig::requestAnswered);
    connect(commService, &CommService::linkEnded, this, &ProcedureSendConfig::linkEnded);
    awaited = commService->askFirmwareId();
    stepTimer = new QTimer(this);
    stepTimer->setSingleShot(true);
    state = InStepState;
    startStep();
    qCDebug(lcComm) << "waitForGcuInStep";
    connect(stepTimer, &QTimer::timeout, this, &ProcedureSendConfig::stateTimeout);
}

ProcedureSendConfig::~ProcedureSendConfig()
{
    // An ended upload let go of the link already; by now another may hold it.
    if (!finished)
        releaseLink();
}

void ProcedureSendConfig::startStep()
{
    stepRestarted = false;
    stepTimer->start(stepBudgetMs());
}

void ProcedureSendConfig::releaseLink()
{
    // The link is the upload's until it ends, not until this object is
    // deleted: whoever hears of the end may read the GCU at once.
    if (commService)
        commService->m_procedureActive = false;
}

void ProcedureSendConfig::fail(const QString &reason)
{
    finished = true;
    releaseLink();
    if (state >= 1)
        userSegmentTouched = true;
    stepTimer->stop();
    // The erase of the user segment was confirmed: say so, the GCU now runs
    // without a user configuration.
    emit failure(state >= 1 ? reason + UserSegmentErasedNote : reason);
}

bool ProcedureSendConfig::userSegmentMayBeErased() const
{
    return userSegmentTouched;
}

void ProcedureSendConfig::requestAnswered(quint64 request, const QByteArray &responseArr)
{
    if (finished || !commService)
        return;
    // Only the answer to the step's own request moves it on: the GCU may
    // still owe answers of the same kind to what was asked before (the
    // firmware id of an upload whose wait ran out, a read-back of an upload
    // that failed), and those tell nothing of this step.
    if (request == 0 || request != awaited) {
        qCDebug(lcComm) << "Answer to request" << request << "while request" << awaited << "is awaited, ignored";
        return;
    }
    Response r;
    r.ParseFromArray(responseArr.constData(), responseArr.size());
    const int expected = expectedResponse.value(state, Response::RESP_NOT_SET);
    if (int(r.resp_case()) != expected) {
        qCDebug(lcComm) << "Response type:" << r.resp_case() << "does not match expected:" << expected;
        return;
    }

    if (state == InStepState) {
        // Everything asked before is answered: nothing else can be in the
        // way of the steps' answers.
        awaited = commService->clearSegment(SEGMENT_USER);
        state = 0;
        startStep();
        qCDebug(lcComm) << "waitForUserClear";
        return;
    }

    uint32_t segment = 0;
    if (r.has_eraseconfiguration())
        segment = r.eraseconfiguration().segment();
    else if (r.has_writeconfiguration())
        segment = r.writeconfiguration().segment();
    else
        segment = r.readconfiguration().segment();
    // A GCU that leaves the segment unset answers 0: that answer is the step's.
    if (segment != uint32_t(segmentOfStep(state)) && segment != 0) {
        qCDebug(lcComm) << "Response for segment" << segment << "while segment" << segmentOfStep(state)
                 << "is awaited, ignored";
        return;
    }

    switch (state) {
    case 0:
        awaited = commService->clearSegment(SEGMENT_TEMPLATE);
        state = 1;
        startStep();
        qCDebug(lcComm) << "waitForTemplateClear";
        break;
    case 1:
        awaited = commService->writeSegment(SEGMENT_TEMPLATE, templateConfig);
        state = 2;
        startStep();
        qCDebug(lcComm) << "waitForTemplateWritten";
        break;
    case 2:
        awaited = commService->readSegment(SEGMENT_TEMPLATE);
        state = 3;
        qCDebug(lcComm) << "waitForTemplateRead, timer" << stepTimer->remainingTime() << ", retryCnt" << templateRetries;
        break;
    case 3:
        if (compareConfigurations(&r.readconfiguration(), templateConfig)) {
            awaited = commService->writeSegment(SEGMENT_USER, userConfig);
            state = 4;
            startStep();
            qCDebug(lcComm) << "waitForUserWritten";
        } else if (++templateRetries > 2) {
            fail(QStringLiteral("template segment write retry limit breached"));
        } else {
            awaited = commService->writeSegment(SEGMENT_TEMPLATE, templateConfig);
            state = 2;
            qCDebug(lcComm) << "Template mismatch - waitForTemplateWritten";
        }
        break;
    case 4:
        awaited = commService->readSegment(SEGMENT_USER);
        state = 5;
        qCDebug(lcComm) << "waitForUserRead, timer" << stepTimer->remainingTime() << ", retryCnt" << userRetries;
        break;
    case 5:
        if (compareConfigurations(&r.readconfiguration(), userConfig)) {
            finished = true;
            stepTimer->stop();
            releaseLink();
            emit success();
        } else if (++userRetries > 2) {
            fail(QStringLiteral("user segment write retry limit breached"));
        } else {
            awaited = commService->writeSegment(SEGMENT_USER, userConfig);
            state = 4;
            qCDebug(lcComm) << "User cfg mismatch - waitForUserWritten";
        }
        break;
    default:
        break;
    }
}

void ProcedureSendConfig::stateTimeout()
{
    if (finished)
        return;
    // A step's time is the GCU's. When it runs out before the port has even
    // reported the request written, the program itself was held up (a slow
    // disk under the backup, a busy screen): the GCU has not had the request
    // for that long, so the step gets its time once more. Once only, so that
    // a port that takes nothing still fails the upload.
    if (!stepRestarted && commService && !commService->requestsWrittenOut()) {
        qCDebug(lcComm) << "step time ran out before the request was written out; it starts again";
        stepRestarted = true;
        stepTimer->start(stepBudgetMs());
        return;
    }
    switch (state) {
    case InStepState:
        fail(QStringLiteral("the GCU did not answer what it was asked before the upload within %1 s; nothing on "
                            "the GCU was changed")
                 .arg(timeouts.inStepMs / 1000.0));
        break;
    case 0:
        // The erase was sent: unanswered, it may still have been done.
        userSegmentTouched = true;
        fail(QStringLiteral("user segment erase timeout") + UserSegmentMayBeErasedNote);
        break;
    case 1:
        fail(QStringLiteral("template segment erase timeout"));
        break;
    case 2:
    case 3:
        fail(QStringLiteral("template segment write timeout"));
        break;
    default:
        fail(QStringLiteral("user segment write timeout"));
        break;
    }
}

void ProcedureSendConfig::linkEnded(const QString &reason)
{
    if (finished)
        return;
    // No answer can come any more: the upload ends here, naming the link.
    if (state == 0) {
        // The erase was sent: unanswered, it may still have been done.
        userSegmentTouched = true;
        fail(reason + UserSegmentMayBeErasedNote);
        return;
    }
    fail(reason);
}

bool ProcedureSendConfig::compareConfigurations(const ReadConfigurationResp *readBack,
                                                const std::string &sent) const
{
    bool chopped = false;
    const bool equal = ConfigSegments::readBackMatches(readBack->data(), sent, &chopped);
    if (!equal) {
        qCDebug(lcComm) << "----- Configurations mismatch -----";
        qCDebug(lcComm) << "------------- S E N T -------------";
        hexDump(sent);
        qCDebug(lcComm) << "------------- R E A D ------------- (checksum chopped off: " << chopped << ")";
        const std::string &r = readBack->data();
        hexDump(chopped ? r.substr(0, r.size() - ConfigSegments::ChecksumSize) : r);
    }
    return equal;
}
