#pragma once

// Rows of a data-driven test function that share one running program: on a
// busy machine starting the program per row cost most of such a test's time.
// Only a function whose rows each check what they do themselves shares; the
// test resets the window between its rows (to what a fresh start leaves for
// what a row looks at). A row that failed, or one that ended without its
// cleanup() (its init() failed), leaves a fresh start for the next row.
//
//     init():     if (rows.carryOn(suite.app() != nullptr)) { asStarted(); return; }
//                 suite.stop(); rows.freshStart(<this function's rows share>);
//                 ... start the program ...
//     cleanup():  if (rows.keep()) return;
//                 suite.stop(); ...

#include <QByteArray>
#include <QtTest/qtestcase.h>

class SharedRows
{
public:
    // In init(): whether this row carries on in the program the last row
    // left running (`running`): a row of the same sharing function, after a
    // row that passed and went through its cleanup().
    bool carryOn(bool running)
    {
        const QByteArray function = QTest::currentTestFunction();
        const bool again = !m_rowRunning && running && function == m_function;
        m_rowRunning = true;
        if (!again)
            m_function.clear();
        return again;
    }

    // In init(), once it starts afresh: whether the next rows of this
    // function may carry on in the program it starts.
    void freshStart(bool shareWithNextRows)
    {
        m_function = shareWithNextRows ? QByteArray(QTest::currentTestFunction()) : QByteArray();
    }

    // In cleanup(): whether the program stays for the next row (false: the
    // test stops it).
    bool keep()
    {
        m_rowRunning = false;
        if (!m_function.isEmpty() && !QTest::currentTestFailed())
            return true;
        m_function.clear();
        return false;
    }

private:
    // The test function whose rows share the running program (empty: none).
    QByteArray m_function;
    // A row under way: its cleanup() not yet run.
    bool m_rowRunning = false;
};
