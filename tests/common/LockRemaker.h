#pragma once

// Another program that remakes a lock file without end: for each line it
// reads, it writes a lock beside the name, dates it an hour back and moves it
// over the name, then answers with the number of locks it has made so far.
// A process of its own, so that the name changes between the suite's own
// system calls, as it does under a serial terminal or another suite.

#include "WaitBound.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

class LockRemaker
{
public:
    // `printfArguments`: what printf is given in the shell to write the lock,
    // its format quoted; "$1" onwards stand for `values`.
    LockRemaker(const QString &lockFile, const QString &printfArguments, const QStringList &values)
        : m_lockFile(lockFile)
    {
        m_other.start(QStringLiteral("sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("n=0; while read line; do printf ") + printfArguments
                                      + QStringLiteral(" > \"$0.new\" && touch -d '1 hour ago' \"$0.new\" && "
                                                       "mv -f \"$0.new\" \"$0\" && n=$((n+1)); echo $n; done"),
                                  lockFile}
                          + values);
    }
    ~LockRemaker()
    {
        m_other.closeWriteChannel();
        m_other.kill();
        m_other.waitForFinished(WaitBound::ms(30000));
        QFile::remove(m_lockFile);
        QFile::remove(m_lockFile + QStringLiteral(".new"));
    }
    LockRemaker(const LockRemaker &) = delete;
    LockRemaker &operator=(const LockRemaker &) = delete;

    bool started() { return m_other.waitForStarted(WaitBound::ms(30000)); }

    // Once more. A program that failed to answer once is not asked again:
    // `answered` stays false, and the test says so.
    void remake()
    {
        m_other.write("remake\n");
        answered = answered && m_other.waitForBytesWritten(WaitBound::ms(30000));
        while (answered && !m_other.canReadLine())
            answered = m_other.waitForReadyRead(WaitBound::ms(30000));
        if (answered)
            remade = m_other.readLine().trimmed().toInt();
    }

    int remade = 0; // locks made so far, by its own count
    bool answered = true;

private:
    QString m_lockFile;
    QProcess m_other;
};
