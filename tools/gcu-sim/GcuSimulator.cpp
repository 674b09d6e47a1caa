/*
 * Plays a control unit at the far end of a pseudo-terminal, so that a host program can talk to it
 * as to a real one. Bytes from the host are cut into frames and parsed in onBytes(), and handle()
 * lets the handler of the current mode, application or bootloader, act on the command and fill in
 * an answer. Misbehaviour set up beforehand, through the setters or the text commands of
 * control(), then alters, drops or delays that answer. On its way out an answer passes
 * answerInOrder() for order and delay, emitFrame() for gathering and output() for cutting into
 * pieces. Timers drive all waiting, so the thread needs a running event loop, and frames sent
 * while the port is closed are dropped.
 */
#include "GcuSimulator.h"

#include "PtyPort.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QTimer>

#include <google/protobuf/descriptor.h>

#include <atomic>
#include <limits>

namespace {

Response newResponse()
{
    Response r;
    r.set_version(1);
    return r;
}

QByteArray frameOf(const Response &r)
{
    return Frame::encode(r);
}

// Hash to base 31, modulo 2^32, stored low byte first. The bytes 01 02 give 1 * 31 + 2 = 33, so
// the result is 21 00 00 00. The cast through uchar keeps bytes from 0x80 up from being
// sign-extended where char is signed.
QByteArray checksumOf(const QByteArray &data)
{
    quint32 sum = 0;
    for (char c : data)
        sum = sum * 31u + quint32(uchar(c));
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((sum >> (8 * i)) & 0xff);
    return out;
}

FaultItem fault(uint type, uint mode, uint category, uint faultId, uint componentId, QList<int> params)
{
    FaultItem f;
    f.set_type(type);
    f.set_mode(mode);
    f.set_category(category);
    f.set_faultid(faultId);
    f.set_componentid(componentId);
    for (int p : params)
        f.add_parameters(p);
    return f;
}

} // namespace

GcuSimulator::GcuSimulator(QObject *parent)
    : QObject(parent)
    , m_port(new PtyPort(this))
    , m_chunkTimer(new QTimer(this))
    , m_coalesceTimer(new QTimer(this))
    , m_canTimer(new QTimer(this))
    , m_flashTimer(new QTimer(this))
    , m_inOrderTimer(new QTimer(this))
    , m_faults(defaultFaults())
{
    // Units made side by side are plugged in side by side.
    static std::atomic<int> units{0};
    // The first unit of the process gets 1-1, the second 1-2 and so on; numbers are not given back
    // when a unit is destroyed. The counter is atomic, so units made on different threads still
    // get different places.
    m_location = QStringLiteral("1-%1").arg(++units);
    // The due times in m_inOrder and the restart deadlines are readings of this one clock. It is
    // never restarted, so they stay comparable across an unplug or a change of mode.
    m_clock.start();
    m_inOrderTimer->setSingleShot(true);
    connect(m_inOrderTimer, &QTimer::timeout, this, &GcuSimulator::releaseInOrder);
    connect(m_port, &PtyPort::received, this, &GcuSimulator::onBytes);
    connect(m_chunkTimer, &QTimer::timeout, this, [this] {
        // One piece a tick. A pace of a piece every few milliseconds is a
        // unit's line, which sends at its own pace whatever the host does:
        // a tick that comes late (the simulator's thread held up on a busy
        // machine) also writes, each on its own, the pieces that were due
        // meanwhile, rather than stretching the whole. A piece a tick with
        // no pause between (0 or 1 ms) is as slow as the host lets it be,
        // which keeps an answer coming while the host does something else.
        const qint64 due = m_chunkIntervalMs > 1
                               ? qMax(m_chunksWritten + 1, m_chunkClock.elapsed() / m_chunkIntervalMs)
                               : m_chunksWritten + 1;
        // With a pace of 5 ms, 23 ms elapsed and 2 pieces written, due is 4, so two pieces go out
        // in this tick. The queue may run dry before due is reached, and the last piece may be
        // shorter than m_chunkSize.
        while (m_chunksWritten < due) {
            if (m_chunkQueue.isEmpty())
                break;
            const QByteArray piece = m_chunkQueue.left(m_chunkSize);
            m_chunkQueue.remove(0, piece.size());
            m_port->write(piece);
            ++m_chunksWritten;
        }
        if (m_chunkQueue.isEmpty())
            m_chunkTimer->stop();
    });
    m_coalesceTimer->setSingleShot(true);
    // The window opens with the first gathered frame, and emitFrame() does not start it again for
    // later ones, so a steady stream of frames cannot put off the flush.
    m_coalesceTimer->setInterval(30);
    connect(m_coalesceTimer, &QTimer::timeout, this, &GcuSimulator::flushCoalesced);
    connect(m_canTimer, &QTimer::timeout, this, &GcuSimulator::sendCanFrame);
    m_flashTimer->setSingleShot(true);
    connect(m_flashTimer, &QTimer::timeout, this, &GcuSimulator::finishFlashStep);
}

GcuSimulator::~GcuSimulator() = default;

// Opens the port in the given mode. Whatever was left of a half-received frame is dropped first,
// since the new connection begins at a frame boundary. On failure it returns false, and answers
// still held stay in the queue.
bool GcuSimulator::start(QString *error, Mode mode)
{
    m_mode = mode;
    m_reader.reset();
    if (!m_port->open(error))
        return false;
    releaseInOrder(); // answers that waited in the unit while it was unplugged
    return true;
}

QString GcuSimulator::portPath() const
{
    return m_port->slavePath();
}

bool GcuSimulator::isPlugged() const
{
    return m_port->isOpen();
}

// Bytes already released but not yet gone from the unit: waiting to be cut, waiting to be
// gathered, or waiting in the port. Answers still held in m_inOrder or m_flashAnswer are not
// counted, which is why restartOnceAnswersAreRead() asks about those separately.
int GcuSimulator::pendingOutput() const
{
    return m_chunkQueue.size() + m_coalesced.size() + m_port->pendingOutput();
}

void GcuSimulator::setFirmwareVersion(quint32 major, quint32 minor, quint32 build)
{
    m_fwMajor = major;
    m_fwMinor = minor;
    m_fwBuild = build;
}

// Replaces the whole segment. Segment 0 is also parsed again, so the tuner's maps always follow
// its latest contents, whether they came from a write command or from control().
void GcuSimulator::setSegment(uint segment, const QByteArray &data)
{
    m_segments.insert(segment, data);
    if (segment == 0)
        parseMaps();
}

void GcuSimulator::parseMaps()
{
    // The map tuner serves the maps of the configuration in the user segment.
    m_maps.clear();
    ConfigData config;
    // The old maps are already gone at this point, so a segment that does not decode leaves the
    // unit with no maps rather than with those of the previous configuration.
    if (!Frame::decodeMessage(m_segments.value(0), &config))
        return;
    for (const Map &m : config.maps()) {
        // A map without a tuner id of its own goes by its plain id. Results under 1 are skipped,
        // and of two maps with the same number the later one in the configuration wins.
        const int tunerId = m.maptunerid() != 0 ? m.maptunerid() : int(m.id());
        if (tunerId < 1)
            continue;
        Map3D map3d;
        // The config field is itself a serialized message. One that does not parse costs only its
        // own map; the others are still loaded.
        if (!map3d.ParseFromString(m.config()))
            continue;
        MapEntry e;
        for (int v : map3d.x())
            e.x << v;
        for (int v : map3d.y())
            e.y << v;
        for (int v : map3d.values())
            e.values << v;
        m_maps.insert(tunerId, e);
    }
}

// The point is kept by id whether or not such a map exists yet, and it survives a new
// configuration. It is used when the host asks for the last used value.
void GcuSimulator::setOperatingPoint(int tunerId, int x, int y)
{
    m_operatingPoints.insert(tunerId, qMakePair(x, y));
}

// The period counts from now and replaces an earlier one. With 0 the timer has expired at once, so
// pings are answered again.
void GcuSimulator::ignorePingsFor(int ms)
{
    m_pingsIgnoredUntil = QDeadlineTimer(qMax(0, ms));
}

// Either setting also drops the answer limit of the kind. Without that, turning answers back on
// would leave a kind silent whose limit had already run down to 0.
void GcuSimulator::setNoAnswer(int kind, bool on)
{
    m_answerLimit.remove(kind);
    if (on)
        m_noAnswer.insert(kind);
    else
        m_noAnswer.remove(kind);
}

void GcuSimulator::setDelay(int kind, int ms)
{
    if (ms > 0)
        m_delay.insert(kind, ms);
    else
        m_delay.remove(kind);
}

// A negative count lifts the limit. A count of 0 is a limit like the others and silences the kind
// at once.
void GcuSimulator::setAnswerLimit(int kind, int count)
{
    if (count < 0)
        m_answerLimit.remove(kind);
    else
        m_answerLimit.insert(kind, count);
}

// A negative segment means reads of whichever segment; otherwise only reads of the given one are
// altered and counted down.
void GcuSimulator::setCorruptReads(int count, int segment)
{
    m_corruptReads = qMax(0, count);
    m_corruptSegment = segment;
}

void GcuSimulator::setOmitSegment(bool on)
{
    m_omitSegment = on;
}

void GcuSimulator::setAppendChecksum(bool on)
{
    m_appendChecksum = on;
}

// A negative code clears the setting. Code 0 is stored like the rest, so it also overwrites the
// result the handler chose.
void GcuSimulator::setErrorResult(int kind, int code)
{
    if (code < 0)
        m_errorResult.remove(kind);
    else
        m_errorResult.insert(kind, code);
}

// A size of 0 writes answers whole. An interval of 0 or 1 ms means one piece a tick; from 2 ms on
// the timer catches up on late ticks.
void GcuSimulator::setWriteChunking(int chunkSize, int intervalMs)
{
    m_chunkSize = qMax(0, chunkSize);
    m_chunkIntervalMs = qMax(0, intervalMs);
}

void GcuSimulator::setCoalesceAnswers(bool on)
{
    m_coalesce = on;
    // What was gathered so far must go out now: later frames no longer pass through the buffer and
    // would otherwise overtake it.
    if (!on)
        flushCoalesced();
}

void GcuSimulator::sendZeroLengthFrame()
{
    emitFrame(Frame::encode(QByteArray()));
}

void GcuSimulator::sendRaw(const QByteArray &bytes)
{
    emitFrame(bytes);
}

// The length prefix is built by hand, low byte first, and announces one byte more than
// Frame::MaxLength. Only 16 filler bytes follow, so the announced payload never arrives in full.
void GcuSimulator::sendOversizedLength()
{
    const quint32 n = Frame::MaxLength + 1;
    QByteArray header(4, '\0');
    for (int i = 0; i < 4; ++i)
        header[i] = char((n >> (8 * i)) & 0xff);
    emitFrame(header + QByteArray(16, '\x55'));
}

// Takes the same way as an ordinary answer, so it too waits behind answers that are being held
// back.
void GcuSimulator::sendUnsolicited(const Response &response)
{
    sendResponse(response);
}

// Takes the unit off the line: timers are stopped before the buffers they feed on are cleared,
// then the port is closed. Output not yet written is lost in either mode, and so is the answer to
// a flash step or slow ping under way. The signal comes last, when the state is settled, and
// start() brings the unit back.
void GcuSimulator::unplug()
{
    m_canTimer->stop();
    m_chunkTimer->stop();
    m_coalesceTimer->stop();
    m_flashTimer->stop();
    m_flashAnswer.clear();
    m_inOrderTimer->stop();
    // The running application keeps what it owes while its cable is out,
    // and answers it first once plugged back in.
    if (m_mode != Application)
        dropHeldAnswers();
    m_chunkQueue.clear();
    m_coalesced.clear();
    // The rest of a frame cut off by the unplugging will never come; kept, its beginning would be
    // joined to the first bytes of the next connection.
    m_reader.reset();
    m_port->close();
    emit unplugged();
}

void GcuSimulator::stallReads(int ms)
{
    m_port->stallReads(ms);
}

bool GcuSimulator::readsStalled() const
{
    return m_port->readsStalled();
}

bool GcuSimulator::hostBytesUnread() const
{
    return m_port->waitForHostBytes(0);
}

QList<int> GcuSimulator::receivedKinds() const
{
    QList<int> kinds;
    for (const Command &c : m_transcript)
        kinds << int(c.req_case());
    return kinds;
}

// One line for the transcript: the number and name of the request, then its contents in short
// form. A command with no request set has no field descriptor and reads "0 (none)".
QString GcuSimulator::describe(const Command &command)
{
    const google::protobuf::FieldDescriptor *f =
        Command::descriptor()->FindFieldByNumber(int(command.req_case()));
    QString text = QStringLiteral("%1 %2").arg(int(command.req_case())).arg(
        f ? QString::fromStdString(f->name()) : QStringLiteral("(none)"));
    switch (command.req_case()) {
    case Command::kFirmwarePublicKey:
    case Command::kEncryptionPublicKey:
    case Command::kAesKey:
    case Command::kKeyExchange:
        // Keys are listed by size only: what is listed ends up in logs.
        return text + QStringLiteral(" {%1 bytes of key material}")
                          .arg(command.GetReflection()->GetMessage(command, f).ByteSizeLong());
    default:
        break;
    }
    if (f) {
        // GetMessage() accepts message fields only, so this relies on each request in the oneof
        // being a message. A plain number or string added there would have to be handled apart.
        const google::protobuf::Message &payload = command.GetReflection()->GetMessage(command, f);
        std::string s = payload.ShortDebugString();
        if (s.size() > 120)
            s = s.substr(0, 120) + "...";
        if (!s.empty())
            text += QStringLiteral(" {%1}").arg(QString::fromStdString(s));
    }
    return text;
}

// Made-up but predictable samples, so a test can work out what to expect. The position in the
// channel list picks the form: for channel 7 and sequence number 2, position 0 gives 702, position
// 1 gives -702 and position 2 gives 1007002; position 3 starts over.
int GcuSimulator::loggerValue(int index, int channel, uint seqNo)
{
    switch (index % 3) {
    case 0:
        return channel * 100 + int(seqNo);
    case 1:
        return -(channel * 100 + int(seqNo)); // negative values
    default:
        return 1000000 + channel * 1000 + int(seqNo); // a million and more
    }
}

// The list a new unit starts with. A clean-faults command empties the unit's own copy only; the
// unsolicited faults of control() are taken from here again.
QList<FaultItem> GcuSimulator::defaultFaults()
{
    return {
        fault(1, 1, 2, 3, 10, {1, -2}),  // a warning on a driver IO function
        fault(2, 2, 1, 50, 6, {}),       // a fault on the map with tuner id 6
        fault(2, 3, 4, 7, 510, {100}),   // the critical one
    };
}

// ------------------------------------------------------------------ input

void GcuSimulator::onBytes(const QByteArray &bytes)
{
    // Bytes are stored even while the unit is busy, so nothing sent meanwhile is lost. An empty
    // array is welcome too: finishFlashStep() passes one just to get the waiting frames handled.
    m_reader.append(bytes);
    QByteArray payload;
    for (;;) {
        // Asked again before each frame, because handle() may have started the timer for the
        // previous one. Two firmware packets arriving together are thus still worked off one after
        // the other.
        if (m_flashTimer->isActive())
            return; // busy flashing: the requests wait in the reader

        const Frame::Reader::Status s = m_reader.next(&payload);
        if (s == Frame::Reader::Oversized) {
            m_reader.reset(); // a broken host; start over with its next bytes
            return;
        }
        if (s != Frame::Reader::FrameReady)
            return;
        Command c;
        // A frame that is no valid command is answered with an error and the loop goes on with the
        // next. It never reaches handle(), so it is missing from the transcript and from the
        // counts per kind.
        if (!c.ParseFromArray(payload.constData(), payload.size())) {
            Response r = newResponse();
            r.set_result(commandDecodeError);
            sendResponse(r);
            continue;
        }
        handle(c);
        // The reader was reset when the port closed, for instance by a slot of commandReceived()
        // that unplugs the unit, so there is nothing left to go on with.
        if (!m_port->isOpen())
            return; // unplugged or rebooted while handling
    }
}

// Runs one command: record it, let the mode's handler act and fill in the answer, then apply the
// faults set up for its kind. The handler acts first, so a write whose answer is suppressed or
// turned into an error has still been stored.
void GcuSimulator::handle(const Command &command)
{
    const int kind = int(command.req_case());
    m_transcript << command;
    // Counts the requests of a kind since the unit was made, starting at 1. The entries in
    // m_fatals, m_strays and m_errorsAt are matched against this number.
    const int count = ++m_kindCount[kind];
    emit commandReceived(kind);
    StepFault fatal;
    if (takeStep(m_fatals, kind, count, &fatal)) {
        Response f = newResponse();
        f.mutable_fatalerror()->set_message(fatal.message.toStdString());
        // Sent before the handler runs, so the host sees the fatal error ahead of the answer, and
        // sees it even when the request itself gets no answer.
        sendResponse(f);
    }
    StepFault stray;
    // The stray and the one-time error are taken out before the early returns below. A request
    // that ends up unanswered therefore still uses up what was planned for it.
    const bool strayDue = takeStep(m_strays, kind, count, &stray);
    StepFault errorAt;
    const bool errorDue = takeStep(m_errorsAt, kind, count, &errorAt);

    Response r = newResponse();
    bool answer = true;
    if (m_mode == Application)
        handleApplication(command, &r, &answer);
    else
        handleBootloader(command, &r, &answer);
    if (!answer || m_noAnswer.contains(kind))
        return;
    if (kind == Command::kPing) {
        // A unit that takes a while to listen, or answers a ping wrongly.
        if (!m_pingsIgnoredUntil.hasExpired())
            return;
        if (m_misnumberedPongs > 0) {
            --m_misnumberedPongs;
            // The complement differs from the number sent in all its bits, so it can never match
            // by chance. Pings ignored above do not use up the count.
            r.mutable_pong()->set_seq_no(~command.ping().seq_no());
        }
    }
    auto limit = m_answerLimit.find(kind);
    if (limit != m_answerLimit.end()) {
        // With a limit of 2, two requests are answered and the entry then stays at 0, which keeps
        // the kind silent until the limit is changed or dropped.
        if (*limit == 0)
            return;
        --*limit;
    }

    if (m_errorResult.contains(kind)) {
        const auto code = static_cast<CommandResult>(m_errorResult.value(kind));
        // Answers about the configuration carry a result of their own, so the code goes there;
        // other kinds get it in the result of the response itself. A failed read also loses its
        // data, so that error and contents never arrive together.
        if (r.has_readconfiguration()) {
            r.mutable_readconfiguration()->set_result(code);
            r.mutable_readconfiguration()->clear_data();
        } else if (r.has_writeconfiguration()) {
            r.mutable_writeconfiguration()->set_result(code);
        } else if (r.has_eraseconfiguration()) {
            r.mutable_eraseconfiguration()->set_result(code);
        } else {
            r.set_result(code);
        }
    }
    // The one-time error goes into the response's own result for every kind, the configuration
    // answers included, and is applied after the lasting error above.
    if (errorDue)
        r.set_result(static_cast<CommandResult>(errorAt.code));
    Response extra = newResponse();
    extra.set_result(static_cast<CommandResult>(stray.code));
    const bool flashStep = kind == Command::kFirmwarePublicKey || kind == Command::kAesKey
                           || kind == Command::kCommand;
    const bool slowPing = kind == Command::kPing && m_pingStepMs > 0;
    // A step that takes time: its answer is parked and the running timer makes onBytes() leave
    // later requests unread. Key and firmware packets do so in the bootloader only, pings in both
    // modes. The delay set for the kind is not used on this way.
    if ((m_mode == Bootloader && flashStep && m_flashStepMs > 0) || slowPing) {
        m_flashAnswer = frameOf(r);
        if (strayDue)
            m_flashAnswer += frameOf(extra);
        m_flashTimer->start(slowPing ? m_pingStepMs : m_flashStepMs);
        return;
    }
    sendResponse(r, m_delay.value(kind, 0));
    // Given the same delay as the real answer, the extra result cannot go out ahead of it.
    if (strayDue)
        sendResponse(extra, m_delay.value(kind, 0));
}

// Looks for an entry planned for exactly this request and removes it, so it acts once. The first
// match in the list wins.
bool GcuSimulator::takeStep(QList<StepFault> &faults, int kind, int count, StepFault *out)
{
    for (int i = 0; i < faults.size(); ++i) {
        if (faults.at(i).kind == kind && faults.at(i).nth == count) {
            *out = faults.takeAt(i);
            return true;
        }
    }
    return false;
}

void GcuSimulator::setStrayAnswer(int kind, int nth, int code)
{
    // The wish counts from now, the entry from the start of the unit: with 3 requests of the kind
    // received, nth 2 is stored as 5. An nth under 1 is taken as the next request.
    m_strays << StepFault{kind, m_kindCount.value(kind) + qMax(1, nth), code, QString()};
}

void GcuSimulator::setErrorAt(int kind, int nth, int code)
{
    m_errorsAt << StepFault{kind, m_kindCount.value(kind) + qMax(1, nth), code, QString()};
}

void GcuSimulator::setFatalErrorAt(int kind, int nth, const QString &message)
{
    m_fatals << StepFault{kind, m_kindCount.value(kind) + qMax(1, nth), 0, message};
}

// Ends a step that took time. The timer is single-shot and no longer active here, so onBytes() may
// read again; if the next request starts a step of its own, it fills m_flashAnswer and the timer
// anew. That is why the answer is copied out and the member cleared first.
void GcuSimulator::finishFlashStep()
{
    const QByteArray answer = m_flashAnswer;
    m_flashAnswer.clear();
    answerInOrder(answer, 0);
    onBytes(QByteArray()); // what arrived meanwhile
}

void GcuSimulator::answerGeneric(const Command &command, Response *r)
{
    // A request the simulated unit has no logic for gets an empty answer of
    // its own kind where the protocol has one, else "not supported".
    const int kind = int(command.req_case());
    const google::protobuf::FieldDescriptor *f = Response::descriptor()->FindFieldByNumber(kind);
    // Relies on a request and its answer having the same field number. Numbers under 10, fields
    // outside a oneof and fields that are not messages do not count as an answer of the same kind.
    if (kind >= 10 && f && f->containing_oneof()
        && f->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
        r->GetReflection()->MutableMessage(r, f);
    else
        r->set_result(notSupported);
}

// The running application. It fills in the answer and clears the flag when none is to be sent, but
// sends no answer itself; handle() does that after applying the faults.
void GcuSimulator::handleApplication(const Command &c, Response *r, bool *answer)
{
    switch (c.req_case()) {
    case Command::kPing:
        r->mutable_pong()->set_seq_no(c.ping().seq_no());
        break;
    case Command::kReset:
        *answer = false; // the unit reboots; nothing comes back
        break;
    case Command::kResetToBootloader:
        *answer = false;
        if (m_bootloaderRestartIgnored)
            break;
        // Put off to the event loop, so that handle() and onBytes() have returned before the port
        // is closed beneath them. The deadline is counted from when the restart begins, not from
        // each retry.
        QTimer::singleShot(0, this, [this] { restartOnceAnswersAreRead(Bootloader, m_clock.elapsed() + AnswersReadLimitMs); });
        break;
    case Command::kGetFirmwareId: {
        auto *f = r->mutable_firmwareid();
        f->set_major_version(m_fwMajor);
        f->set_minor_version(m_fwMinor);
        f->set_build_version(m_fwBuild);
        break;
    }
    case Command::kGetModuleKey:
        if (keyInApplication)
            setModuleKey(r);
        else
            answerGeneric(c, r);
        break;
    case Command::kGetDeviceId: {
        auto *d = r->mutable_deviceid();
        d->set_mcuid("SIM-MCU-0001");
        d->set_qspiflashid("SIM-QSPI-01");
        d->set_storageid("SIM-STORE-01");
        break;
    }
    case Command::kMapTunerStart:
        r->mutable_maptunerstart()->set_mapcount(uint32_t(m_maps.size()));
        break;
    case Command::kMapTunerSetMapValue: {
        const auto &q = c.maptunersetmapvalue();
        auto *a = r->mutable_maptunersetmapvalue();
        a->set_mapid(q.mapid());
        a->set_x(q.x());
        a->set_y(q.y());
        auto it = m_maps.find(int(q.mapid()));
        if (it == m_maps.end()) {
            a->set_result(mapTunerMapNotFound);
        } else if (m_refuseMapWrites) {
            a->set_result(mapTunerWrongValue);
        } else if (q.x() >= uint(it->x.size()) || q.y() >= uint(it->y.size())
                   || qint64(q.y()) * it->x.size() + q.x() >= it->values.size()) {
            // Coordinates come off the wire and the map may be short of values.
            a->set_result(mapTunerWrongValue);
        } else {
            // Values lie row by row along x: with 8 points on x, the cell x 3, y 2 is number 2 * 8
            // + 3 = 19. The change is made in m_maps only, so reading segment 0 still shows the
            // old value, and storing segment 0 again discards the change.
            it->values[int(q.y()) * it->x.size() + int(q.x())] = q.value();
            a->set_result(mapTunerOk);
        }
        break;
    }
    case Command::kMapTunerGetMap: {
        auto *a = r->mutable_maptunergetmap();
        a->set_mapid(c.maptunergetmap().mapid());
        // An unknown id gives an empty entry, so the answer has the id asked for and empty lists
        // instead of an error.
        const MapEntry m = m_maps.value(int(c.maptunergetmap().mapid()));
        for (int v : m.x)
            a->add_x(v);
        for (int v : m.y)
            a->add_y(v);
        for (int v : m.values)
            a->add_values(v);
        break;
    }
    case Command::kMapTunerGetLastGetValue: {
        auto *a = r->mutable_maptunergetlastgetvalue();
        const int id = int(c.maptunergetlastgetvalue().mapid());
        a->set_mapid(uint32_t(id));
        const MapEntry m = m_maps.value(id);
        // A map that is unknown or lacks an axis has no cell to report; the answer then carries
        // the id alone. Without a set operating point the middle cell is taken, for 8 points the
        // one with index 4.
        if (!m.x.isEmpty() && !m.y.isEmpty()) {
            int ix = m.x.size() / 2;
            int iy = m.y.size() / 2;
            int x = m.x.at(ix);
            int y = m.y.at(iy);
            if (m_operatingPoints.contains(id)) {
                // The point is reported exactly as it was set, while the value comes from the
                // nearest cell, without interpolation.
                x = m_operatingPoints.value(id).first;
                y = m_operatingPoints.value(id).second;
                auto nearest = [](const QVector<int> &points, int v) {
                    int best = 0;
                    // On the points 0, 500 and 1000, a value of 600 lies 600, 100 and 400 away and
                    // picks index 1. In a tie the lower index stays. The differences are taken in
                    // 64 bits because two ints far apart would overflow.
                    for (int k = 1; k < points.size(); ++k)
                        if (qAbs(qint64(points.at(k)) - v) < qAbs(qint64(points.at(best)) - v))
                            best = k;
                    return best;
                };
                ix = nearest(m.x, x);
                iy = nearest(m.y, y);
            }
            a->set_x(x);
            a->set_y(y);
            // QVector::value() gives 0 for an index past the end, so a map short of values is
            // answered with 0.
            a->set_value(m.values.value(iy * m.x.size() + ix));
        }
        break;
    }
    case Command::kWriteConfiguration: {
        const auto &q = c.writeconfiguration();
        setSegment(q.segment(), QByteArray::fromStdString(q.data()));
        auto *a = r->mutable_writeconfiguration();
        // When the segment is left out, the answer says 0 whichever segment was meant; the data
        // was still stored under the right one.
        a->set_segment(m_omitSegment ? 0 : q.segment());
        a->set_byteswritten(uint32_t(q.data().size()));
        break;
    }
    case Command::kReadConfiguration: {
        const uint seg = c.readconfiguration().segment();
        // A copy: the checksum and the damage below change this answer only, never the stored
        // segment. A segment that was never written reads as empty, and empty data gets no
        // checksum.
        QByteArray data = m_segments.value(seg);
        if (!data.isEmpty() && m_appendChecksum)
            data += checksumOf(data);
        if (m_corruptReads > 0 && (m_corruptSegment < 0 || uint(m_corruptSegment) == seg)) {
            --m_corruptReads;
            // The altered answer must differ from the true one, so empty data becomes one byte and
            // otherwise the middle byte has all its bits flipped. The checksum is already
            // attached: 10 bytes of data make 14 and byte 7 is hit, while 4 bytes make 8 and byte
            // 4, the first of the checksum, is hit.
            if (data.isEmpty())
                data = QByteArray(1, '\x5A');
            else
                data[data.size() / 2] = char(data.at(data.size() / 2) ^ 0xFF);
        }
        auto *a = r->mutable_readconfiguration();
        a->set_segment(m_omitSegment ? 0 : seg);
        a->set_data(data.toStdString());
        break;
    }
    case Command::kEraseConfiguration: {
        const uint seg = c.eraseconfiguration().segment();
        m_segments.remove(seg);
        if (seg == 0)
            m_maps.clear();
        r->mutable_eraseconfiguration()->set_segment(m_omitSegment ? 0 : seg);
        break;
    }
    case Command::kLoggerStart:
        m_loggerChannels.clear();
        for (uint32_t ch : c.loggerstart().inputs())
            m_loggerChannels << int(ch);
        m_loggerRunning = true;
        // Each start begins a new run with its own channels: the first request for data gets
        // sequence number 1 and timestamp 10.
        m_loggerSeq = 0;
        r->mutable_loggerstarted();
        break;
    case Command::kLoggerStop:
        m_loggerRunning = false;
        r->mutable_loggerstopped();
        break;
    case Command::kLoggerGetData: {
        auto *d = r->mutable_loggerdata();
        // Each request produces one new sample, so the sequence moves with the host's polling and
        // not with time. While the logger is stopped the answer is there but empty.
        if (m_loggerRunning) {
            ++m_loggerSeq;
            d->set_seqno(m_loggerSeq);
            d->set_timestamp(m_loggerSeq * 10);
            for (int i = 0; i < m_loggerChannels.size(); ++i)
                d->add_data(loggerValue(i, m_loggerChannels.at(i), m_loggerSeq));
        }
        break;
    }
    case Command::kCandumpStart:
        r->mutable_candumpstart();
        // Starting again restarts the series, so the same frames come in the same order after each
        // start.
        m_canCount = 0;
        m_canTimer->start(canFrameIntervalMs);
        break;
    case Command::kCandumpStop:
        m_canTimer->stop();
        r->mutable_candumpstop();
        break;
    case Command::kFaultGetFaultCount: {
        auto *f = r->mutable_faultgetfaultcount();
        f->set_activefaultcount(uint32_t(m_faults.size()));
        f->set_inactivefaultcount(m_faults.isEmpty() ? 0 : 1);
        break;
    }
    case Command::kFaultGetFaults: {
        auto *f = r->mutable_faultgetfaults();
        for (const FaultItem &item : qAsConst(m_faults))
            *f->add_faults() = item;
        break;
    }
    case Command::kFaultCleanFaults:
        m_faults.clear();
        r->mutable_faultcleanfaults();
        break;
    case Command::kCalibrationStart:
        // Sets the statuses that the following status requests will get, one each. A new start
        // throws away what was left of an earlier script.
        switch (c.calibrationstart().calibrationmode()) {
        case OutputsOnly:
            m_calibrationScript = {3, 4, 4, 1}; // waiting for ignition, running, done
            break;
        case ControlersOnly:
            m_calibrationScript = {5, 6, 6, 1}; // waiting for the engine, running, done
            break;
        default:
            m_calibrationScript = {2, 1};
            break;
        }
        r->mutable_calibrationstart();
        break;
    case Command::kCalibrationStatus:
        // The script {3, 4, 4, 1} answers 3, 4, 4, 1 and then 1 for as long as the host keeps
        // asking, because the last status taken stays in force.
        if (!m_calibrationScript.isEmpty())
            m_calibrationStatus = m_calibrationScript.takeFirst();
        r->mutable_calibrationstatus()->set_status(
            static_cast<DriverCalibrationStatusResp_CalibrationStatus>(m_calibrationStatus));
        break;
    case Command::kIoTunerSetInputParamReq: {
        const auto &q = c.iotunersetinputparamreq();
        auto *a = r->mutable_iotunersetinputparamresp();
        a->set_inputid(q.inputid());
        a->set_paramid(q.paramid());
        if (m_refuseInputParams) {
            a->set_status(IoTunerSetInputParamResp_InputSetStatus_ParamNotKnown);
            break;
        }
        // Input and parameter share one key, the input in the upper 32 bits: input 2 with
        // parameter 5 becomes 0x0000000200000005. A refused change returns earlier and stores
        // nothing.
        m_inputParams.insert((quint64(q.inputid()) << 32) | q.paramid(), q.value());
        a->set_status(IoTunerSetInputParamResp_InputSetStatus_Ok);
        break;
    }
    default:
        answerGeneric(c, r);
        break;
    }
}

void GcuSimulator::setModuleKey(Response *r)
{
    auto *k = r->mutable_publickey();
    k->set_serialnumber("SIM0001");
    k->set_keychain(std::string("SIM-KEYCHAIN-") + std::string(16, '\x11'));
}

// The bootloader knows a handful of requests. The rest get "not supported" straight away, without
// the empty answers that answerGeneric() gives in the application.
void GcuSimulator::handleBootloader(const Command &c, Response *r, bool *answer)
{
    switch (c.req_case()) {
    case Command::kPing:
        r->mutable_pong()->set_seq_no(c.ping().seq_no());
        break;
    case Command::kGetFirmwareId: {
        auto *f = r->mutable_firmwareid();
        f->set_major_version(m_fwMajor);
        f->set_minor_version(m_fwMinor);
        f->set_build_version(m_fwBuild);
        break;
    }
    case Command::kGetModuleKey:
        setModuleKey(r);
        break;
    case Command::kFirmwarePublicKey:
    case Command::kAesKey:
        // Neither key is looked at or checked; both are accepted as they come. Their place here is
        // for the answer and for the time a flash step may take.
        r->set_result(ok);
        break;
    case Command::kCommand:
        m_flashLog.append(QByteArray::fromStdString(c.command().data()));
        m_flashWrites.append(QByteArray::fromStdString(c.command().data()));
        r->set_result(ok);
        break;
    case Command::kReset:
        *answer = false;
        // A refused reset matches neither branch: the host gets no answer and the unit stays in
        // the bootloader with its port open.
        if (m_resetBehaviour == ResetRestarts)
            QTimer::singleShot(0, this, [this] { restartOnceAnswersAreRead(Application, m_clock.elapsed() + AnswersReadLimitMs); });
        else if (m_resetBehaviour == ResetVanishes)
            QTimer::singleShot(0, this, [this] { unplug(); });
        break;
    default:
        r->set_result(notSupported);
        break;
    }
}

// ----------------------------------------------------------------- output

void GcuSimulator::answerInOrder(const QByteArray &frame, int delayMs)
{
    // The short way is open only while nothing is held. If one answer waits 500 ms and the next
    // has no delay, the second is queued as well and leaves right behind the first.
    if (delayMs <= 0 && m_inOrder.isEmpty()) {
        emitFrame(frame);
        return;
    }
    ++m_lateAnswersPending;
    m_inOrder.append({frame, m_clock.elapsed() + delayMs});
    releaseInOrder();
}

void GcuSimulator::dropHeldAnswers()
{
    // m_lateAnswersPending follows the length of m_inOrder: up in answerInOrder(), down here and
    // in releaseInOrder(). Code that touches the queue must keep the two in step.
    m_lateAnswersPending -= m_inOrder.size();
    m_inOrder.clear();
}

void GcuSimulator::releaseLateAnswers()
{
    const qint64 now = m_clock.elapsed();
    // Due times are only ever brought forward. An answer that was overdue already keeps its place
    // and its time.
    for (auto &late : m_inOrder)
        late.dueMs = qMin(late.dueMs, now);
    releaseInOrder();
}

void GcuSimulator::releaseLateAnswers(int count, int intervalMs)
{
    const qint64 now = m_clock.elapsed();
    const int step = qMax(1, count);
    // With N 2 and 100 ms, the first two answers are due now, the next two in 100 ms and the fifth
    // in 200 ms. An answer due earlier on its own keeps its earlier time. The step of at least 1
    // rules out a division by zero.
    for (int i = 0; i < m_inOrder.size(); ++i)
        m_inOrder[i].dueMs = qMin(m_inOrder.at(i).dueMs, now + qint64(i / step) * qMax(0, intervalMs));
    releaseInOrder();
}

// Sends held answers from the front for as long as the first one is due. Only the first is looked
// at, so an answer due earlier but further back waits its turn; that is what keeps the order.
void GcuSimulator::releaseInOrder()
{
    if (!m_port->isOpen())
        return; // plugged back in, it goes on
    while (!m_inOrder.isEmpty() && m_inOrder.first().dueMs <= m_clock.elapsed()) {
        const QByteArray frame = m_inOrder.takeFirst().frame;
        --m_lateAnswersPending;
        emitFrame(frame);
    }
    // Set for the new first answer only. Starting a running QTimer restarts it, so times left from
    // an earlier call do not pile up.
    if (!m_inOrder.isEmpty())
        m_inOrderTimer->start(int(qMax<qint64>(0, m_inOrder.first().dueMs - m_clock.elapsed())));
}

void GcuSimulator::sendResponse(const Response &response, int delayMs)
{
    // The unit answers in the order it was asked, in either mode.
    answerInOrder(frameOf(response), delayMs);
}

void GcuSimulator::emitFrame(const QByteArray &frame)
{
    if (!m_port->isOpen())
        return;
    if (m_coalesce) {
        m_coalesced.append(frame);
        if (!m_coalesceTimer->isActive())
            m_coalesceTimer->start();
        return;
    }
    output(frame);
}

void GcuSimulator::flushCoalesced()
{
    const QByteArray bytes = m_coalesced;
    // Emptied before writing. The timer may still fire after setCoalesceAnswers() has flushed, and
    // then finds nothing to send.
    m_coalesced.clear();
    if (!bytes.isEmpty())
        output(bytes);
}

void GcuSimulator::output(const QByteArray &bytes)
{
    if (m_chunkSize <= 0) {
        m_port->write(bytes);
        return;
    }
    // The queue is a plain run of bytes without frame borders: with pieces of 3 bytes, one piece
    // can hold the end of one answer and the start of the next.
    m_chunkQueue.append(bytes);
    // Clock and count start together, and only when the line was idle, because the pieces due are
    // worked out from both. Output added to a running queue joins the pace already going.
    if (!m_chunkTimer->isActive()) {
        m_chunkClock.start();
        m_chunksWritten = 0;
        m_chunkTimer->start(m_chunkIntervalMs);
    }
}

// Builds frames from a running number, so a listener can tell gaps and wrong order. Number 7 goes
// out on CAN 2 with the standard id 0x107 and the 8 bytes 07 to 0E.
void GcuSimulator::sendCanFrame()
{
    const uint n = m_canCount++;
    Response r = newResponse();
    auto *f = r.mutable_candump();
    f->set_canid(1 + n % 2);
    f->set_timestamp(n * uint(canFrameIntervalMs));
    const bool extended = n % 3 == 0;
    f->set_isextended(extended);
    // Every third frame, from number 0 on, has an extended id. Standard ids run from 0x100 to
    // 0x7FF and start over, which keeps them within the 11 bits such an id has.
    f->set_msgid(extended ? 0x18FF0000u + n : 0x100u + n % 0x700u);
    std::string data;
    for (uint i = 0; i < 1 + n % 8; ++i)
        data.push_back(char((n + i) & 0xff));
    f->set_data(data);
    sendResponse(r);
}

void GcuSimulator::restartOnceAnswersAreRead(Mode mode, qint64 deadlineMs)
{
    // The answers written before the reset leave the unit before it goes
    // (the host may be slow to read them; not for ever: a host that closed
    // its port reads nothing more). The terminal hands what was written to
    // the host's side a moment later: until then nothing reads as unread, so
    // the last write must lie a while back too.
    constexpr qint64 HandOverMs = 50;
    // Looked at every 10 ms until nothing is on its way any more. The restart goes ahead
    // regardless once the deadline has passed or the port is closed.
    if (m_clock.elapsed() < deadlineMs && m_port->isOpen()
        && (pendingOutput() > 0 || !m_inOrder.isEmpty() || m_flashTimer->isActive() || m_port->unreadByHost() > 0
            || m_port->msSinceWrite() < HandOverMs)) {
        QTimer::singleShot(10, this, [this, mode, deadlineMs] { restartOnceAnswersAreRead(mode, deadlineMs); });
        return;
    }
    reappear(mode);
}

void GcuSimulator::reappear(Mode mode)
{
    if (leaveDelayMs > 0) {
        const int delay = leaveDelayMs;
        // The wait applies to one restart. It is cleared before the timer is set, so the call that
        // follows goes on to the restart instead of waiting again.
        leaveDelayMs = 0;
        QTimer::singleShot(delay, this, [this, mode] { reappear(mode); });
        return;
    }
    // Needed besides unplug(), which keeps held answers while the mode is still Application; they
    // would otherwise come out of the restarted unit.
    dropHeldAnswers(); // a restarting unit owes nothing
    unplug();
    QTimer::singleShot(reappearDelayMs, this, [this, mode] {
        // Changed only now, since unplug() above still had to see the old mode. The path of the
        // newly opened port may be another one, so the signal carries it; if opening fails there
        // is no signal and the unit stays away.
        m_mode = mode;
        if (m_port->open())
            emit portChanged(m_port->slavePath(), mode);
    });
}

// ---------------------------------------------------------------- control

QString GcuSimulator::controlHelp()
{
    // Written by hand beside control(): a command added or changed there needs its line here too.
    return QStringLiteral(
        "firmware MAJOR MINOR [BUILD]   firmware id reported (numbers, 0x.. allowed)\n"
        "noanswer KIND | answer KIND    stop / resume answering a request kind\n"
        "delay KIND MS                  answer a kind late (0 clears); the answers after it wait\n"
        "release [N MS]                 write the late answers now (N every MS ms, in order)\n"
        "corrupt-reads K [SEGMENT]      alter the next K configuration reads (of SEGMENT)\n"
        "answer-limit KIND N            answer only the next N requests of a kind\n"
        "checksum on|off                append a 4-byte checksum to reads\n"
        "no-segment on|off              leave segment unset in erase/write/read answers\n"
        "error KIND CODE | error KIND off   answer a kind with a CommandResult code\n"
        "chunk SIZE [MS]                write answers in pieces of SIZE bytes (0: whole)\n"
        "coalesce on|off                gather answers and write them in one piece\n"
        "zero-frame                     send a frame of length 0\n"
        "garbage HEX                    send raw bytes\n"
        "oversize                       send a length prefix over the maximum\n"
        "unsolicited candump|faults|firmware|read0   send an answer nobody asked for\n"
        "unplug                         close the port (the device disappears)\n"
        "stall-reads MS                 read nothing for MS ms, as while erasing flash (0: read again)\n"
        "reset restart|refuse|vanish    what the bootloader does with a reset\n"
        "flash-time MS                  bootloader: each key and firmware packet takes MS, requests wait\n"
        "stray KIND N [CODE]            after answering the Nth request of KIND from now, send one bare\n"
        "                               result CODE (default 0, ok) more: an answer to no request\n"
        "error-at KIND N CODE           answer the Nth request of KIND from now with result CODE, once\n"
        "fatal KIND N [TEXT]            send a fatalError frame (TEXT) as the Nth request of KIND from now\n"
        "                               comes, then answer it as usual\n"
        "misnumber-pongs N              answer the next N pings with another number\n"
        "deaf-pings MS                  answer no ping that comes within MS ms from now\n"
        "ping-time MS                   each ping takes MS (0: none): read nothing meanwhile, then pong\n"
        "location [L]                   where the unit is plugged in (a USB port such as 1-3), or set it\n"
        "transcript                     list the commands received\n"
        "segment N                      show a configuration segment in hex\n"
        "user-segment HEX               store HEX as the user segment and run its maps, as a send from\n"
        "                               another host does (the suite sees it at its next read)\n"
        "point TUNERID X Y              the point the map tuner reports as last used\n"
        "refuse-map-writes on|off       answer map tuner writes with wrong value\n"
        "refuse-input-params on|off     answer input parameter changes with parameter not known\n");
}

// Runs one line of text and returns "ok", the data asked for, or a text starting with "error:". An
// empty line gives an empty string. The number of words is part of the match for most commands, so
// a known name with too few or too many arguments ends at the unknown-command error at the bottom.
QString GcuSimulator::control(const QString &line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QString();
    // Base 0 lets the prefix decide: 0x10 is 16, and a leading zero means octal, so 010 is 8.
    auto num = [](const QString &s, bool *okOut) { return s.toLongLong(okOut, 0); };
    // All start as true, so an optional argument that is absent, and never parsed, does not count
    // as a bad number.
    bool ok1 = true, ok2 = true, ok3 = true;
    const QString cmd = w.at(0).toLower();

    if (cmd == QLatin1String("firmware") && w.size() >= 3) {
        const qint64 major = num(w.at(1), &ok1);
        const qint64 minor = num(w.at(2), &ok2);
        const qint64 build = w.size() > 3 ? num(w.at(3), &ok3) : m_fwBuild;
        if (!ok1 || !ok2 || !ok3)
            return QStringLiteral("error: bad number");
        setFirmwareVersion(quint32(major), quint32(minor), quint32(build));
        return QStringLiteral("ok");
    }
    if ((cmd == QLatin1String("noanswer") || cmd == QLatin1String("answer")) && w.size() == 2) {
        const qint64 kind = num(w.at(1), &ok1);
        if (!ok1)
            return QStringLiteral("error: bad kind");
        setNoAnswer(int(kind), cmd == QLatin1String("noanswer"));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("answer-limit") && w.size() == 3) {
        const qint64 kind = num(w.at(1), &ok1);
        const qint64 n = num(w.at(2), &ok2);
        if (!ok1 || !ok2)
            return QStringLiteral("error: bad number");
        setAnswerLimit(int(kind), int(n));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("delay") && w.size() == 3) {
        const qint64 kind = num(w.at(1), &ok1);
        const qint64 ms = num(w.at(2), &ok2);
        if (!ok1 || !ok2)
            return QStringLiteral("error: bad number");
        setDelay(int(kind), int(ms));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("release") && (w.size() == 1 || w.size() == 3)) {
        if (w.size() == 1) {
            releaseLateAnswers();
            return QStringLiteral("ok");
        }
        const qint64 n = num(w.at(1), &ok1);
        const qint64 ms = num(w.at(2), &ok2);
        if (!ok1 || !ok2 || n < 1 || ms < 0)
            return QStringLiteral("error: bad number");
        releaseLateAnswers(int(n), int(ms));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("corrupt-reads") && (w.size() == 2 || w.size() == 3)) {
        const qint64 k = num(w.at(1), &ok1);
        const qint64 seg = w.size() == 3 ? num(w.at(2), &ok2) : -1;
        if (!ok1 || !ok2)
            return QStringLiteral("error: bad number");
        setCorruptReads(int(k), int(seg));
        return QStringLiteral("ok");
    }
    if ((cmd == QLatin1String("checksum") || cmd == QLatin1String("coalesce") || cmd == QLatin1String("no-segment"))
        && w.size() == 2) {
        const bool on = w.at(1) == QLatin1String("on");
        if (!on && w.at(1) != QLatin1String("off"))
            return QStringLiteral("error: on or off");
        if (cmd == QLatin1String("checksum"))
            setAppendChecksum(on);
        else if (cmd == QLatin1String("no-segment"))
            setOmitSegment(on);
        else
            setCoalesceAnswers(on);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("error") && w.size() == 3) {
        const qint64 kind = num(w.at(1), &ok1);
        // "off" is turned into -1, which setErrorResult() takes as clearing the code; a negative
        // number typed in does the same.
        const qint64 code = w.at(2) == QLatin1String("off") ? -1 : num(w.at(2), &ok2);
        if (!ok1 || !ok2)
            return QStringLiteral("error: bad number");
        setErrorResult(int(kind), int(code));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("chunk") && (w.size() == 2 || w.size() == 3)) {
        const qint64 size = num(w.at(1), &ok1);
        const qint64 ms = w.size() == 3 ? num(w.at(2), &ok2) : 1;
        if (!ok1 || !ok2)
            return QStringLiteral("error: bad number");
        setWriteChunking(int(size), int(ms));
        return QStringLiteral("ok");
    }
    if ((cmd == QLatin1String("misnumber-pongs") || cmd == QLatin1String("deaf-pings")) && w.size() == 2) {
        const qint64 n = num(w.at(1), &ok1);
        // Checked in 64 bits before the cast, since a larger number would come out of the
        // narrowing to int as something else.
        if (!ok1 || n < 0 || n > std::numeric_limits<int>::max())
            return QStringLiteral("error: bad number");
        if (cmd == QLatin1String("misnumber-pongs"))
            setMisnumberedPongs(int(n));
        else
            ignorePingsFor(int(n));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("zero-frame")) {
        sendZeroLengthFrame();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("garbage") && w.size() >= 2) {
        // The words are joined, so the bytes may be written with or without spaces.
        // QByteArray::fromHex() skips characters that are not hex digits, so text without any
        // digits ends as no bytes.
        const QByteArray bytes = QByteArray::fromHex(w.mid(1).join(QString()).toLatin1());
        if (bytes.isEmpty())
            return QStringLiteral("error: no bytes");
        sendRaw(bytes);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("oversize")) {
        sendOversizedLength();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("unsolicited") && w.size() == 2) {
        Response r = newResponse();
        if (w.at(1) == QLatin1String("candump")) {
            auto *f = r.mutable_candump();
            f->set_canid(1);
            f->set_msgid(0x123);
            f->set_data("\x01\x02", 2);
        } else if (w.at(1) == QLatin1String("faults")) {
            for (const FaultItem &f : defaultFaults())
                *r.mutable_faultgetfaults()->add_faults() = f;
        } else if (w.at(1) == QLatin1String("firmware")) {
            r.mutable_firmwareid()->set_major_version(m_fwMajor);
            r.mutable_firmwareid()->set_minor_version(m_fwMinor);
        } else if (w.at(1) == QLatin1String("read0")) {
            // The stored contents go out as they are: checksum and damage belong to the answering
            // of a read command and are not applied here.
            r.mutable_readconfiguration()->set_data(m_segments.value(0).toStdString());
        } else {
            return QStringLiteral("error: unknown answer");
        }
        sendUnsolicited(r);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("reset") && w.size() == 2) {
        const QString how = w.at(1).toLower();
        if (how == QLatin1String("restart"))
            setResetBehaviour(ResetRestarts);
        else if (how == QLatin1String("refuse"))
            setResetBehaviour(ResetRefused);
        else if (how == QLatin1String("vanish"))
            setResetBehaviour(ResetVanishes);
        else
            return QStringLiteral("error: restart, refuse or vanish");
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("stall-reads") && w.size() == 2) {
        const qint64 ms = num(w.at(1), &ok1);
        // The upper bound is one hour.
        if (!ok1 || ms < 0 || ms > 3600000)
            return QStringLiteral("error: stall-reads wants milliseconds (0 to 3600000)");
        stallReads(int(ms));
        return QStringLiteral("ok");
    }
    if ((cmd == QLatin1String("flash-time") || cmd == QLatin1String("ping-time")) && w.size() == 2) {
        const qint64 ms = num(w.at(1), &ok1);
        if (!ok1 || ms < 0 || ms > 3600000)
            return QStringLiteral("error: bad number");
        if (cmd == QLatin1String("flash-time"))
            setFlashStepTime(int(ms));
        else
            setPingTime(int(ms));
        return QStringLiteral("ok");
    }
    if ((cmd == QLatin1String("stray") || cmd == QLatin1String("error-at")) && (w.size() == 3 || w.size() == 4)) {
        const qint64 kind = num(w.at(1), &ok1);
        const qint64 nth = num(w.at(2), &ok2);
        const qint64 code = w.size() == 4 ? num(w.at(3), &ok3) : 0;
        // Both commands share the parsing, where a missing code becomes 0. That default is meant
        // for stray only, so error-at insists on its fourth word.
        if (!ok1 || !ok2 || !ok3 || nth < 1 || (cmd == QLatin1String("error-at") && w.size() != 4))
            return cmd == QLatin1String("stray") ? QStringLiteral("error: stray KIND N [CODE]")
                                                 : QStringLiteral("error: error-at KIND N CODE");
        if (cmd == QLatin1String("stray"))
            setStrayAnswer(int(kind), int(nth), int(code));
        else
            setErrorAt(int(kind), int(nth), int(code));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("fatal") && w.size() >= 3) {
        const qint64 kind = num(w.at(1), &ok1);
        const qint64 nth = num(w.at(2), &ok2);
        if (!ok1 || !ok2 || nth < 1)
            return QStringLiteral("error: fatal KIND N [TEXT]");
        // The rest of the line is the message, with runs of spaces already reduced to one. Without
        // it the message is empty.
        setFatalErrorAt(int(kind), int(nth), w.mid(3).join(QLatin1Char(' ')));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("unplug")) {
        unplug();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("location") && w.size() <= 2) {
        if (w.size() == 1)
            return m_location;
        setLocation(w.at(1));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("transcript")) {
        QStringList lines;
        for (const Command &c : qAsConst(m_transcript))
            lines << describe(c);
        return lines.join(QLatin1Char('\n'));
    }
    if (cmd == QLatin1String("segment") && w.size() == 2) {
        const qint64 seg = num(w.at(1), &ok1);
        if (!ok1)
            return QStringLiteral("error: bad number");
        // An unknown segment cannot be told from an empty one here; both give an empty string.
        return QString::fromLatin1(m_segments.value(uint(seg)).toHex(' '));
    }
    if (cmd == QLatin1String("user-segment") && w.size() >= 2) {
        const QByteArray bytes = QByteArray::fromHex(w.mid(1).join(QString()).toLatin1());
        if (bytes.isEmpty())
            return QStringLiteral("error: no bytes");
        // Goes past handle(), so the change leaves no trace in the transcript and emits no
        // commandReceived().
        setSegment(0, bytes);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("point") && w.size() == 4) {
        const qint64 id = num(w.at(1), &ok1), x = num(w.at(2), &ok2), y = num(w.at(3), &ok3);
        if (!ok1 || !ok2 || !ok3)
            return QStringLiteral("error: bad number");
        setOperatingPoint(int(id), int(x), int(y));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("refuse-map-writes") && w.size() == 2) {
        setMapWritesRefused(w.at(1).toLower() == QLatin1String("on"));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("refuse-input-params") && w.size() == 2) {
        setInputParamsRefused(w.at(1).toLower() == QLatin1String("on"));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("help"))
        return controlHelp();
    return QStringLiteral("error: unknown command \"%1\" (try help)").arg(line.simplified());
}
