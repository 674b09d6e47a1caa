// A firmware file chosen in the offline uploader: read and checked, and when
// it is accepted, written to a GCU in bootloader mode that answers every
// step with success, as far as the file leads the upload.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"
#include "UpdateServerSimulator.h"

#include "loader/CommandsSender.h"
#include "loader/ComPort.h"
#include "loader/FirmwareUploadProcedure.h"
#include "loader/IProcedureFeedback.h"

#include "firmwareFile.pb.h"

namespace {

class Feedback : public IProcedureFeedback
{
public:
    void updateProgress(int, int) override {}
    void procedureDone() override { ended = true; }
    void procedureFailed(const QString &) override { ended = true; }
    bool ended = false;
};

// A bootloader on a pseudo-terminal, opened once: the upload writes to it.
ComPort &bootloaderPort()
{
    static PtyPort *pty = nullptr;
    static ComPort *port = nullptr;
    if (!port) {
        pty = new PtyPort;
        pty->open();
        port = new ComPort;
        PortEntry entry;
        entry.path = pty->slavePath();
        entry.hasIds = true;
        entry.vendorId = GcuUsb::VendorId;
        entry.productId = GcuUsb::ProductIdBootloader;
        entry.serialNumber = QStringLiteral("FUZZ0001");
        port->open(entry);
    }
    return *port;
}

} // namespace

void fuzzFirmwareFile(const QByteArray &input)
{
    ComPort &port = bootloaderPort();
    CommandsSender sender(port);
    Feedback feedback;
    const QString path = FuzzSupport::scratchFile(QStringLiteral("input.enc"), input);
    FirmwareUploadProcedure upload(path.toStdString(), sender, feedback);
    if (!upload.isValid())
        return;
    upload.start();
    // Keys, every command, the final reset: one answer each, and a bound in
    // case a file could keep the upload going.
    for (int step = 0; step < upload.commandCount() + 8 && upload.isRunning(); ++step)
        upload.commandRsult(0);
    upload.stop();
    FuzzSupport::drainEvents();
}

QList<QByteArray> firmwareFileSeeds()
{
    QList<QByteArray> seeds;
    for (int commands : {1, 4, 9}) {
        const FirmwareFile file = UpdateServerSimulator::makeFirmware(commands, quint32(commands));
        seeds << QByteArray::fromStdString(file.SerializeAsString());
    }
    return seeds;
}
