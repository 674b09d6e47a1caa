#pragma once

// Another program changing a file the suite is writing, as the tools a user
// has at hand do, run as a process of its own: echo appends a line, truncate
// makes it larger or cuts it, dd writes some bytes in place, its size kept.

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace OtherProgram {

// The changes, by name: "appended to" (a line "x"), "grown" (by GrownBy
// bytes of zero), "cut in half" (to `at` bytes), "overwritten past its start"
// (Edited written at offset `at`).
inline QStringList changes()
{
    return {QStringLiteral("appended to"), QStringLiteral("grown"), QStringLiteral("cut in half"),
            QStringLiteral("overwritten past its start")};
}
constexpr int GrownBy = 100000;
inline QByteArray edited() { return QByteArrayLiteral("EDITED"); }

// The table of a test that meets every change in a log run and in a CAN
// dump: columns "candump" (bool) and "change" (QString).
inline void addRecordingRows()
{
    QTest::addColumn<bool>("candump");
    QTest::addColumn<QString>("change");
    for (const bool candump : {false, true})
        for (const QString &change : changes())
            QTest::addRow("%s %s", candump ? "CAN dump" : "log", qPrintable(change)) << candump << change;
}

// Runs it on `path`; true when the program ran and succeeded.
inline bool change(const QString &change, const QString &path, qint64 at)
{
    QStringList command;
    if (change == QLatin1String("appended to"))
        command = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo x >> \"$0\""), path};
    else if (change == QLatin1String("grown"))
        command = QStringList{QStringLiteral("truncate"), QStringLiteral("-s"), QStringLiteral("+%1").arg(GrownBy), path};
    else if (change == QLatin1String("cut in half"))
        command = QStringList{QStringLiteral("truncate"), QStringLiteral("-s"), QString::number(at), path};
    else
        command = QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("printf %1 | dd of=\"$0\" conv=notrunc bs=1 seek=%2 status=none")
                                  .arg(QString::fromLatin1(edited()))
                                  .arg(at),
                              path};
    return QProcess::execute(command.first(), command.mid(1)) == 0;
}

// What the suite calls a log run's or a CAN dump's file, and how it says
// that the file was cut short, in its own words.
struct RecordingWords {
    bool candump;
    // "Log not saved whole: …", "Log file changed"
    QString kind() const { return candump ? QStringLiteral("CAN dump") : QStringLiteral("Log"); }
    QString what() const { return candump ? QStringLiteral("CAN dump file") : QStringLiteral("log file"); }
    QString recording() const { return candump ? QStringLiteral("dump") : QStringLiteral("run"); }
    QString time() const { return candump ? QStringLiteral("GCU time") : QStringLiteral("of the run"); }
    // The first `kept` lines of the `written` are left in the file cut short,
    // from `from` to `to` s; the recording goes on in `beside`.
    QString cutShort(const QString &kept, const QString &written) const
    {
        return (candump ? QStringLiteral("it holds the first %1 of the %2 frames written to it.")
                        : QStringLiteral("it holds the run's channel names and the first %1 of the %2 lines of values "
                                         "written to it."))
            .arg(kept, written);
    }
    QString keptThere(const QString &kept, const QString &from, const QString &to) const
    {
        return (candump ? QStringLiteral("The %1 frames from %2 s to %3 s GCU time are left in that file as they were "
                                         "written.")
                        : QStringLiteral("The %1 lines of values from %2 s to %3 s of the run are left in that file as "
                                         "they were written."))
            .arg(kept, from, to);
    }
    // A file cut short, as said: the lines kept as written, those left there
    // otherwise (the one the cut went through: not as written, not lost),
    // and those lost. Captures: 1 kept, 2 written, 3 kept again, 4 kept
    // from, 5 kept to, 6 left otherwise (empty for one), 7 lost, 8 lost up to.
    QString cutShortPattern(const QString &what, const QString &path, const QString &beside) const
    {
        const auto esc = [](const QString &text) { return QRegularExpression::escape(text); };
        QString kept = esc(cutShort(QStringLiteral("KEPT"), QStringLiteral("WRITTEN")));
        kept.replace(QStringLiteral("KEPT"), QStringLiteral("(\\d+)")).replace(QStringLiteral("WRITTEN"), QStringLiteral("(\\d+)"));
        QString keptAt = esc(keptThere(QStringLiteral("KEPT"), QStringLiteral("FROM"), QStringLiteral("TO")));
        keptAt.replace(QStringLiteral("KEPT"), QStringLiteral("(\\d+)"))
            .replace(QStringLiteral("FROM"), QStringLiteral("([0-9.]+)"))
            .replace(QStringLiteral("TO"), QStringLiteral("([0-9.]+)"));
        return QStringLiteral("^")
               + esc(QStringLiteral("The %1 %2 was cut short by another program while the %3 was being recorded: ")
                         .arg(what, path, recording()))
               + kept + esc(QStringLiteral(" That file was left as it is.\n\n%1\n\n").arg(goesOnBeside(beside))) + keptAt
               + QStringLiteral("(?: The (?:(\\d+) )?(?:lines of values|line of values|frames|frame) after them[^\\n]*? "
                                "left in that file[^\\n]*?kept\\.)?")
               + QStringLiteral(" The (\\d+) it had recorded after them, up to ([0-9.]+) s, are lost: no copy of them is "
                                "left\\.$");
    }
    QString goesOnBeside(const QString &beside) const
    {
        return (candump ? QStringLiteral("Every frame the dump records from now on is written to %1, and the dump goes "
                                         "on being saved there.")
                        : QStringLiteral("The run's channel names and all it records from now on are written to %1, "
                                         "and the run goes on being saved there."))
            .arg(beside);
    }
};

} // namespace OtherProgram
