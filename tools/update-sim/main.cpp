// The update-server simulator as a program: listens on 127.0.0.1, prints its
// port on the first line, runs the chosen script with every client that
// connects and lists what the client answers.
#include "UpdateServerSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Prints one line and pushes it out at once. Text is converted to the local 8-bit encoding, so
// characters that encoding lacks are replaced.
void say(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // C stdio usually buffers a pipe in blocks, so without the flush a program that starts this
    // one and waits for the port line could wait until the buffer fills or the process ends.
    std::fflush(stdout);
}

} // namespace

// Works in a fixed order: options, firmware, script, listening, then the event loop. Exit code 2
// means a rejected firmware, script or pacing option; 1 means the output file could not be written
// or listening failed, which includes a malformed --port or --delay-accept.
int main(int argc, char *argv[])
{
    // Has to exist before the parser reads the arguments and before the simulator creates its
    // sockets and timers, which depend on the event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("update-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Update-server simulator on 127.0.0.1. The first line of output is the port it listens on.\n"
        "Scripts: identity, versions, message, update (the whole firmware update), paced-update (the same,\n"
        "the firmware commands sent --batch at a time, --pause-ms apart, without waiting for their answers),\n"
        "close-mid-session,\n"
        "close-after-reset;\n"
        "hostile ones: command-to-application, key-and-request, two-requests, unknown-fields,\n"
        "buttonless-message, flood, large-flood, stream (packets for the GCU without pause),\n"
        "reset-after-packet (a packet for the GCU, then the connection is reset)."));
    parser.addHelpOption();
    // Option values arrive as text, defaults included, so each number is parsed and range-checked
    // where it is used. Options without a default are tested with isSet() instead.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Script run with each client."),
                                    QStringLiteral("name"), QStringLiteral("update"));
    const QCommandLineOption commands(QStringLiteral("commands"),
                                      QStringLiteral("Firmware commands of the made-up firmware (default 12)."),
                                      QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("Relay this firmware file (\".enc\") instead of a made-up one."),
                                      QStringLiteral("file"));
    const QCommandLineOption writeFirmware(QStringLiteral("write-firmware"),
                                           QStringLiteral("Write the made-up firmware to a file and exit."),
                                           QStringLiteral("file"));
    const QCommandLineOption delayAccept(QStringLiteral("delay-accept"),
                                         QStringLiteral("Let no connection be completed for this many ms "
                                                        "(a client's attempt then takes about a second)."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption streamMs(QStringLiteral("stream-ms"),
                                      QStringLiteral("How long the stream script streams (default 30000)."),
                                      QStringLiteral("ms"), QStringLiteral("30000"));
    const QCommandLineOption packetBytes(
        QStringLiteral("packet-bytes"),
        QStringLiteral("Sizes of the made-up firmware's commands, comma-separated (for instance 49152,2097152: "
                       "large packets for the GCU); replaces --commands."),
        QStringLiteral("sizes"));
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("paced-update: firmware commands sent at a time (default 50)."),
                                   QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption pauseMs(QStringLiteral("pause-ms"),
                                     QStringLiteral("paced-update: pause between two batches (default 300)."),
                                     QStringLiteral("ms"), QStringLiteral("300"));
    parser.addOptions({port, script, commands, firmware, writeFirmware, delayAccept, streamMs, packetBytes, batch,
                       pauseMs});
    // Ends the process itself for --help, an unknown option or a missing value. It does not check
    // that a value is a number.
    parser.process(app);

    bool ok = false;
    // Checked even when --packet-bytes or --firmware replaces the result, so a malformed
    // --commands always stops the program here. Zero is accepted.
    const int n = parser.value(commands).toInt(&ok);
    if (!ok || n < 0) {
        std::fprintf(stderr, "update-sim: --commands wants a number\n");
        return 2;
    }
    // The firmware is settled in three steps, the later one winning: made up from a count, then
    // from --packet-bytes, then read from --firmware.
    FirmwareFile fw = UpdateServerSimulator::makeFirmware(n);
    if (parser.isSet(packetBytes)) {
        QList<int> sizes;
        // An empty entry fails toInt(), so "100,,200" or a trailing comma rejects the whole list.
        // Spaces around a number are trimmed: "100, 200" gives two commands of 100 and 200 bytes.
        for (const QString &part : parser.value(packetBytes).split(QLatin1Char(','))) {
            bool sizeOk = false;
            const int size = part.trimmed().toInt(&sizeOk);
            // Below the relay's frame maximum, with room for the request around the data.
            if (!sizeOk || size < 1 || size > int(Frame::MaxLength) - 1024) {
                std::fprintf(stderr, "update-sim: --packet-bytes wants sizes from 1 to %d bytes\n",
                             int(Frame::MaxLength) - 1024);
                return 2;
            }
            sizes << size;
        }
        fw = UpdateServerSimulator::makeFirmware(sizes);
    }
    if (parser.isSet(firmware)) {
        QFile f(parser.value(firmware));
        // The open is tested first, so a file that cannot be read is never parsed.
        // ParseFromString() clears the message before filling it, so nothing of the made-up
        // firmware remains in the loaded one.
        if (!f.open(QIODevice::ReadOnly) || !fw.ParseFromString(f.readAll().toStdString())) {
            std::fprintf(stderr, "update-sim: %s is not a firmware file\n", qPrintable(parser.value(firmware)));
            return 2;
        }
    }
    // Comes after all replacements, so it writes whichever firmware won, a loaded one included. It
    // returns before the script name and the port are looked at, so neither has to be valid here.
    if (parser.isSet(writeFirmware)) {
        QFile f(parser.value(writeFirmware));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromStdString(fw.SerializeAsString())) < 0) {
            std::fprintf(stderr, "update-sim: cannot write %s\n", qPrintable(parser.value(writeFirmware)));
            return 1;
        }
        return 0;
    }

    UpdateServerSimulator::Script s;
    const QString name = parser.value(script);
    // Names must match exactly, including case.
    if (name == QLatin1String("identity")) {
        s = UpdateServerSimulator::identityScript();
    } else if (name == QLatin1String("versions")) {
        s = UpdateServerSimulator::versionsScript({QStringLiteral("1.2.0"), QStringLiteral("1.1.9")});
    } else if (name == QLatin1String("message")) {
        ShowMessageReq m;
        m.set_messagetitle("Update server");
        m.set_messagetext("Continue with the update?");
        m.set_messageicon(ShowMessageReq::Question);
        m.add_messagebuttons(ShowMessageReq::bYes);
        m.add_messagebuttons(ShowMessageReq::bNo);
        s = UpdateServerSimulator::messageScript(m);
    } else if (name == QLatin1String("update")) {
        s = UpdateServerSimulator::updateScript(fw);
    } else if (name == QLatin1String("paced-update")) {
        // Batch and pause are parsed only for this script; the others ignore even malformed
        // values. A batch needs at least one command, while a pause of 0 is allowed. The wait for
        // each answer keeps its default of 600000 ms, ten minutes.
        bool batchOk = false;
        bool pauseOk = false;
        const int perBatch = parser.value(batch).toInt(&batchOk);
        const int pause = parser.value(pauseMs).toInt(&pauseOk);
        if (!batchOk || perBatch < 1 || !pauseOk || pause < 0) {
            std::fprintf(stderr, "update-sim: --batch wants a number from 1, --pause-ms one from 0\n");
            return 2;
        }
        s = UpdateServerSimulator::pacedUpdateScript(fw, perBatch, pause);
    } else if (name == QLatin1String("close-mid-session")) {
        // Integer division rounds down: the default 12 commands close the connection after 6, 5
        // after 2, and a single command after 0.
        s = UpdateServerSimulator::closeMidSessionScript(fw, fw.commands_size() / 2);
    } else if (name == QLatin1String("close-after-reset")) {
        s = UpdateServerSimulator::closeAfterResetScript(fw);
    } else if (name == QLatin1String("stream")) {
        bool msOk = false;
        const int ms = parser.value(streamMs).toInt(&msOk);
        if (!msOk || ms < 0) {
            std::fprintf(stderr, "update-sim: --stream-ms wants a number\n");
            return 2;
        }
        s = UpdateServerSimulator::streamScript(ms);
    } else if (name == QLatin1String("reset-after-packet")) {
        s = UpdateServerSimulator::resetAfterPacketScript(false);
    } else if (name == QLatin1String("command-to-application")) {
        s = UpdateServerSimulator::commandToApplicationScript(fw);
    } else if (name == QLatin1String("key-and-request")) {
        s = UpdateServerSimulator::keyAndRequestScript(fw);
    } else if (name == QLatin1String("two-requests")) {
        s = UpdateServerSimulator::twoRequestsScript(fw);
    } else if (name == QLatin1String("unknown-fields")) {
        s = UpdateServerSimulator::unknownFieldsScript();
    } else if (name == QLatin1String("buttonless-message")) {
        s = UpdateServerSimulator::buttonlessMessageScript();
    } else if (name == QLatin1String("flood")) {
        // Many small requests: 1000 of 64 bytes, 64,000 bytes in all.
        s = UpdateServerSimulator::floodScript(1000, 64);
    } else if (name == QLatin1String("large-flood")) {
        // Few but big requests: each is 4,194,240 bytes, 64 short of 4 MiB, and 150 of them come
        // to 629,136,000 bytes.
        s = UpdateServerSimulator::floodScript(150, 4 * 1024 * 1024 - 64);
    } else {
        std::fprintf(stderr, "update-sim: unknown script %s\n", qPrintable(name));
        return 2;
    }

    // Reuses `ok`, which from here on tells whether --port was a number; it is tested together
    // with the listening result below.
    const uint listenPort = parser.value(port).toUInt(&ok);
    bool delayOk = false;
    const int delayMs = parser.value(delayAccept).toInt(&delayOk);
    UpdateServerSimulator sim;
    sim.setScript(s);
    // A delayed accept takes no port number, so it is only attempted with --port 0: --port 5000
    // --delay-accept 500 leaves `listening` false and ends with exit code 1. A delay of 0 or less
    // listens normally.
    const bool listening = delayOk && delayMs > 0 ? listenPort == 0 && sim.listenDelayingAccept(delayMs)
                                                  : sim.listen(quint16(listenPort));
    // The range test is needed because the cast to quint16 keeps only the low 16 bits: 70000 would
    // otherwise pass as port 4464.
    if (!ok || !delayOk || listenPort > 0xFFFF || !listening) {
        std::fprintf(stderr, "update-sim: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(port)));
        return 1;
    }
    // Asks the simulator for the port rather than repeating the option, since with 0 the system
    // picks one. It is printed before the handlers below are connected, which keeps it the first
    // line.
    say(QString::number(sim.serverPort()));
    // A stream's answers are too many to list.
    const bool listAnswers = name != QLatin1String("stream");
    // ShortDebugString() puts the whole message on one line, and the cut at 300 characters keeps
    // large answers readable.
    QObject::connect(&sim, &UpdateServerSimulator::answerReceived, &sim, [listAnswers](const SoftwareServerResponse &a) {
        if (listAnswers)
            say(QStringLiteral("answer %1").arg(QString::fromStdString(a.ShortDebugString()).left(300)));
    });
    // Drops events that the other two handlers already report, answers and the script's outcome,
    // and those starting with "send". Whatever else is noted, such as how a stream ended, is
    // printed.
    QObject::connect(&sim, &UpdateServerSimulator::noted, &sim, [](const QString &event) {
        if (!event.startsWith(QLatin1String("answer")) && !event.startsWith(QLatin1String("send"))
            && !event.startsWith(QLatin1String("script")))
            say(event);
    });
    // Nothing here quits the program, so it stays ready for the next client, and a caller has to
    // read the result from this line, not from the exit code.
    QObject::connect(&sim, &UpdateServerSimulator::scriptFinished, &sim, [](bool done, const QString &failure) {
        say(done ? QStringLiteral("script done") : QStringLiteral("script failed: %1").arg(failure));
    });
    return app.exec();
}
