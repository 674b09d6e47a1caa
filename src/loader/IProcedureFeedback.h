#pragma once

#include <QString>

// How a firmware procedure reports to the window that owns it. Called only on
// the thread that feeds the procedure the GCU's answers (the GUI thread).
class IProcedureFeedback
{
public:
    virtual ~IProcedureFeedback() = default;
    virtual void updateProgress(int stepsDone, int stepsTotal) = 0;
    virtual void procedureDone() = 0;
    // The procedure gave up; `reason` says why and in which state the GCU is.
    virtual void procedureFailed(const QString &reason) = 0;
    // The GCU's answers stopped telling which step they answer (an answer
    // came to no request): what it took is unknown. `reason` says so.
    virtual void procedureNotConfirmed(const QString &reason) { procedureFailed(reason); }
};
