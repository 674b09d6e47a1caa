// Bytes a GCU sends on the serial link, arriving in arbitrary pieces: cut
// into frames and routed by the link, with the link in one of the states a
// user puts it in, into the model of a gearbox (maps, logger) as the
// program has it.
//
// Input: one byte choosing the state (see LinkState), then the bytes in
// pieces (see FuzzSupport::splitParts).

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"

#include "app/ConfigModel.h"
#include "comm/CommService.h"
#include "comm/Frame.h"
#include "comm/ProcedureSendConfig.h"
#include "comm/VersionDictionary.h"

#include "commands.pb.h"

#include <QDir>

#include <google/protobuf/descriptor.h>

#include <memory>

namespace {

enum LinkState {
    AwaitingFirmwareId, // just opened: only the firmware id is expected
    Idle,
    DownloadPending,
    Logging,
    CandumpStarting,
    UploadRunning,
    LinkStateCount
};

QByteArray frameOf(const Response &response)
{
    return Frame::encode(QByteArray::fromStdString(response.SerializeAsString()));
}

QByteArray acceptedFirmwareId()
{
    const FwVersion version = FirmwareVersionDictionary::versionMap.first();
    Response r;
    r.set_version(1);
    r.mutable_firmwareid()->set_major_version(quint32(version.majorVersion));
    r.mutable_firmwareid()->set_minor_version(quint32(version.minorVersion));
    return frameOf(r);
}

struct Link {
    PtyPort gcu;
    QObject windowEvents; // stands in for the main window as the target of answer events
    CommService link;
    ConfigModel model{FuzzSupport::catalogue(), &link};
    QByteArray firmwareId = acceptedFirmwareId();

    Link()
    {
        gcu.open();
        link.setGui(&windowEvents);
        // The model hands the link its maps and logger.
        model.rebuild(0);
        // What the suite writes is read off the terminal so it never fills.
        QObject::connect(&gcu, &PtyPort::received, &gcu, [](const QByteArray &) {});
    }

    void open()
    {
        PortEntry entry;
        entry.path = gcu.slavePath();
        entry.serialNumber = QStringLiteral("FUZZ0001");
        link.connectTo(entry);
    }
};

Link &theLink()
{
    static Link *link = new Link;
    return *link;
}

} // namespace

void fuzzSerialLink(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    Link &l = theLink();
    CommService &link = l.link;
    l.open();
    const int state = uchar(input.at(0)) % LinkStateCount;
    // The GCU in step with the link: its answer to the ping the link opened
    // with (with the first byte's high bit set, not yet: what comes is then
    // what a GCU owed an ended link).
    if (uchar(input.at(0)) < 0x80) {
        Response pong;
        pong.set_version(1);
        pong.mutable_pong()->set_seq_no(link.linkStartPing());
        link.receiveBytes(frameOf(pong));
    }
    if (state != AwaitingFirmwareId)
        link.receiveBytes(l.firmwareId);

    std::unique_ptr<ProcedureSendConfig> upload;
    switch (state) {
    case DownloadPending:
        link.downloadConfiguration();
        break;
    case Logging:
        link.startLogger({1, 2, 3, 4});
        break;
    case CandumpStarting:
        link.sendCandumpStart();
        break;
    case UploadRunning:
        upload = std::make_unique<ProcedureSendConfig>(std::string("\x04\0\0\0tmpl", 8),
                                                       std::string("\x04\0\0\0user", 8), &link);
        break;
    default:
        break;
    }

    for (const QByteArray &piece : FuzzSupport::splitParts(input.mid(1)))
        link.receiveBytes(piece);

    upload.reset();
    link.stopLogger();
    link.disconnectFromGcu();
    FuzzSupport::drainEvents();
    // Logs and CAN dumps the answers started, in the scratch home folder.
    QDir home(FuzzSupport::scratchHome());
    if (!home.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        home.removeRecursively();
        QDir().mkpath(home.path());
    }
}

QList<QByteArray> serialLinkSeeds()
{
    // Every kind of answer once, empty, in every state; and one stream of all
    // of them cut at odd places.
    QList<QByteArray> frames;
    const google::protobuf::OneofDescriptor *kinds = Response::descriptor()->FindOneofByName("resp");
    for (int i = 0; kinds && i < kinds->field_count(); ++i) {
        Response r;
        r.set_version(1);
        const google::protobuf::FieldDescriptor *kind = kinds->field(i);
        if (kind->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            r.GetReflection()->MutableMessage(&r, kind);
        else if (kind->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM)
            r.GetReflection()->SetEnumValue(&r, kind, 0);
        else
            continue;
        frames << frameOf(r);
    }
    QList<QByteArray> seeds;
    for (int state = 0; state < LinkStateCount; ++state)
        seeds << (QByteArray(1, char(state)) + FuzzSupport::joinParts(frames));
    const QByteArray stream = frames.join();
    QList<QByteArray> pieces;
    for (int at = 0; at < stream.size(); at += 7)
        pieces << stream.mid(at, 7);
    seeds << (QByteArray(1, char(Idle)) + FuzzSupport::joinParts(pieces));
    return seeds;
}
