#pragma once

// A test of how the program ends has to watch a program end: the test
// program started again as a program of its own, which plays one scenario
// instead of the tests (its main() asks ScenarioProcess::requested()) and
// ends as the program does, through its event loop's end and main()'s
// return. The scenario says on standard output how far it came; the test
// waits for it to end by itself with its own event loop running, so that
// the simulators it holds answer meanwhile.

#include "WaitBound.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <sys/resource.h>

class ScenarioProcess
{
public:
    static constexpr const char *Flag = "--scenario";

    // The scenario's name and arguments when this run plays one, else empty.
    static QStringList requested(int argc, char **argv)
    {
        QStringList args;
        if (argc < 3 || qstrcmp(argv[1], Flag) != 0)
            return args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return args;
    }

    ~ScenarioProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(WaitBound::ms(10000));
        }
    }

    // The same environment as the test's (its home, its GCU's ports).
    bool start(const QString &name, const QStringList &args)
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments(QStringList{QLatin1String(Flag), name} + args);
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.start();
        if (m_process.waitForStarted(WaitBound::ms(30000)))
            return true;
        qWarning() << "the scenario did not start:" << m_process.errorString();
        return false;
    }

    // Puts the started scenario ahead of the machine's other work where the
    // system allows it (a user without the right to raise a priority keeps
    // the usual one). For a scenario that plays a program holding what the
    // program under test waits for within a bound of its own (a lock held
    // for a moment): on a busy machine the scenario gets the processor it
    // would have on a user's, and the bound judges the program, not the
    // machine's load.
    void putAhead()
    {
        ::setpriority(PRIO_PROCESS, id_t(m_process.processId()), -10);
    }

    // A line on its standard input, for a scenario that waits for the test's word.
    void say(const QByteArray &line) { m_process.write(line + '\n'); }

    bool waitForEnd(int ms)
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, WaitBound::ms(ms));
    }
    // For a scenario of several steps, each bounded in itself, that says a
    // line as each is done: the bound counts from its last line, so a busy
    // machine that makes every step slow does not cut the whole short, and
    // a step that never ends still ends the wait.
    bool waitForEndWhileItGoesOn(int msPerStep)
    {
        for (;;) {
            const int said = output().size();
            if (QTest::qWaitFor([this, said] {
                    return m_process.state() == QProcess::NotRunning || output().size() != said;
                }, WaitBound::ms(msPerStep))) {
                if (m_process.state() == QProcess::NotRunning)
                    return true;
                continue;
            }
            return false;
        }
    }
    // Ended by itself, with code 0 (not by a signal or an abort).
    bool endedNormally() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    // What it wrote to standard output and standard error so far.
    QString output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_output;
    }
    QString errors()
    {
        output();
        return m_errors;
    }
    // How it ended, and its last lines: for a failure's message.
    QString summary()
    {
        const QString all = output() + QLatin1Char('\n') + m_errors;
        return QStringLiteral("exit status %1, code %2; last output:\n%3")
            .arg(int(m_process.exitStatus()))
            .arg(m_process.exitCode())
            .arg(all.right(3000));
    }

private:
    QProcess m_process;
    QString m_output;
    QString m_errors;
};
