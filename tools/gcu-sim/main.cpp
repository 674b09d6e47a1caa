// The GCU simulator as a program: a pseudo-terminal that answers like a GCU,
// for running the suite by hand without hardware.
#include "GcuSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &text)
{
    // Flushed line by line, because output into a pipe is otherwise held in a buffer and a script
    // waiting for the port's path would not see it.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void pointLink(const QString &link, const QString &target)
{
    // An empty path means the option was not given, so callers need not check it themselves.
    if (link.isEmpty())
        return;
    // Only a link of ours is replaced: a mistyped path must never cost a file.
    if (QFileInfo(link).isSymLink())
        QFile::remove(link);
    // Creating the link fails when an ordinary file has the name, as it was left in place above.
    // That is reported on standard error and the simulator runs on without the link.
    if (!QFile::link(target, link))
        std::fprintf(stderr, "gcu-sim: cannot create the link %s\n", qPrintable(link));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gcu-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("GCU simulator on a pseudo-terminal. The first line of output is the port's path.\n"
                       "Control commands (from -c or standard input, one per line):\n")
        + GcuSimulator::controlHelp());
    parser.addHelpOption();
    const QCommandLineOption bootloader(QStringLiteral("bootloader"), QStringLiteral("Start in bootloader mode."));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("Firmware id to report, \"MAJOR,MINOR\" (default 0x101,0x400: 1.1.4)."),
                                      QStringLiteral("major,minor"));
    const QCommandLineOption command(QStringList{QStringLiteral("c"), QStringLiteral("control")},
                                     QStringLiteral("A control command run at start; may be repeated."),
                                     QStringLiteral("command"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Keep a symbolic link at this path pointing to the current port."),
                                  QStringLiteral("path"));
    const QCommandLineOption modeLinks(QStringLiteral("mode-links"),
                                       QStringLiteral("Keep PREFIX-application and PREFIX-bootloader pointing to the "
                                                      "port while the unit is in that mode (the other is removed)."),
                                       QStringLiteral("prefix"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not list received commands."));
    parser.addOptions({bootloader, firmware, command, link, modeLinks, quiet});
    parser.process(app);

    GcuSimulator sim;
    if (parser.isSet(firmware)) {
        const QStringList parts = parser.value(firmware).split(QLatin1Char(','));
        bool ok1 = false, ok2 = false;
        // Base 0 takes the notation from the prefix, so "0x101" and "257" give the same number. A
        // missing second part comes back as an empty string and fails the conversion.
        const uint major = parts.value(0).toUInt(&ok1, 0);
        const uint minor = parts.value(1).toUInt(&ok2, 0);
        if (parts.size() != 2 || !ok1 || !ok2) {
            std::fprintf(stderr, "gcu-sim: --firmware wants MAJOR,MINOR\n");
            return 2;
        }
        sim.setFirmwareVersion(major, minor);
    }
    // Run in the order given and before the port exists, so a host finds the unit already set up.
    // The first reply that starts with "error" ends the program here, while the same reply to a
    // line of standard input is only printed.
    for (const QString &c : parser.values(command)) {
        const QString reply = sim.control(c);
        if (reply.startsWith(QLatin1String("error"))) {
            std::fprintf(stderr, "gcu-sim: %s: %s\n", qPrintable(c), qPrintable(reply));
            return 2;
        }
    }

    QString error;
    if (!sim.start(&error, parser.isSet(bootloader) ? GcuSimulator::Bootloader : GcuSimulator::Application)) {
        // Exit code 1 is for a terminal that could not be opened; 2 is for wrong arguments.
        std::fprintf(stderr, "gcu-sim: cannot open a pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    // The link first: whoever reads the first line may use the link at once.
    const QString linkPath = parser.value(link);
    pointLink(linkPath, sim.portPath());
    // A firmware update follows the unit by its mode: one link per mode,
    // present only while the unit is in that mode.
    const QString modePrefix = parser.value(modeLinks);
    // Both links are removed before one is made, so the two are never present together. With the
    // prefix "unit", a change to the bootloader removes "unit-application" and creates
    // "unit-bootloader". An empty path only removes, and the mode then does not matter.
    auto pointModeLinks = [&](const QString &path, GcuSimulator::Mode mode) {
        if (modePrefix.isEmpty())
            return;
        for (const QString &suffix : {QStringLiteral("-application"), QStringLiteral("-bootloader")})
            if (QFileInfo(modePrefix + suffix).isSymLink())
                QFile::remove(modePrefix + suffix);
        if (!path.isEmpty())
            pointLink(modePrefix + (mode == GcuSimulator::Bootloader ? QStringLiteral("-bootloader")
                                                                     : QStringLiteral("-application")),
                      path);
    };
    pointModeLinks(sim.portPath(), sim.mode());
    say(sim.portPath());

    const bool listCommands = !parser.isSet(quiet);
    QObject::connect(&sim, &GcuSimulator::commandReceived, &sim, [&](int) {
        // The description is taken from the transcript's last entry, so this relies on the command
        // being appended before the signal is emitted.
        if (listCommands)
            say(QStringLiteral("rx ") + GcuSimulator::describe(sim.transcript().last()));
    });
    QObject::connect(&sim, &GcuSimulator::unplugged, &sim, [&] {
        // Only the mode links go now. The one from --link stays, pointing to the old path, until
        // portChanged moves it.
        pointModeLinks(QString(), GcuSimulator::Application);
        say(QStringLiteral("unplugged"));
    });
    QObject::connect(&sim, &GcuSimulator::portChanged, &sim,
                     [&](const QString &path, GcuSimulator::Mode mode) {
                         say(QStringLiteral("port %1 %2")
                                 .arg(path, mode == GcuSimulator::Bootloader ? QStringLiteral("bootloader")
                                                                             : QStringLiteral("application")));
                         pointLink(linkPath, path);
                         pointModeLinks(path, mode);
                     });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &sim, [&] {
        char buffer[1024];
        // One read per activation: the notifier has reported input, so this does not block the
        // event loop that also serves the port.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // A closed input stays readable, so the notifier would fire again and again if it were
            // left on.
            input.setEnabled(false); // standard input closed: keep serving
            return;
        }
        pending.append(buffer, int(n));
        int eol;
        // Reads do not end where lines do. If "pi" arrives and then "ng\nqu", the first pass finds
        // no line end, the second handles "ping" and leaves "qu" in pending until its rest comes.
        // One read may also hold several lines, hence the loop.
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            // Handled here and not by control(), as it ends the program and not the unit. Lines
            // after it in the buffer are dropped.
            if (line == QLatin1String("quit")) {
                app.quit();
                return;
            }
            const QString reply = sim.control(line);
            if (!reply.isEmpty())
                say(reply);
        }
    });

    const int rc = app.exec();
    // The links would point to a terminal that goes away with the program. As in pointLink(), an
    // ordinary file at the path is left alone.
    if (!linkPath.isEmpty() && QFileInfo(linkPath).isSymLink())
        QFile::remove(linkPath);
    pointModeLinks(QString(), GcuSimulator::Application);
    return rc;
}
