#pragma once

#include <string>

class ODevice;
class SoftwareServerResponse;

// Builds each answer to the update server as one SoftwareServerResponse and
// writes it through the connection. Holds no state between calls.
class SoftwareServerResponseSender
{
public:
    enum DeviceMode { Application = 0, Bootloader = 1 };
    enum Buttons {
        bNoButton = 0, bOk, bOpen, bSave, bCancel, bClose, bDiscard, bApply, bReset, bRestoreDefaults,
        bHelp, bSaveAll, bYes, bYesToAll, bNo, bNoToAll, bAbort, bRetry, bIgnore
    };

    explicit SoftwareServerResponseSender(ODevice *device);

    void sendGetSerialNumber(const std::string &serial, DeviceMode mode, int vid, int pid);
    void sendGetFirmwareVersion(const std::string &version);
    void sendReceivedPacketFromGcu(const std::string &packet);
    void sendReconnect();
    void sendShowMessage(Buttons button);
    void sendMessage(SoftwareServerResponse &message);

    // The answer to a request that cannot be executed: a GCU Response with
    // only result = commandDecodeError, as if the GCU had refused it.
    static std::string decodeErrorPacket();

private:
    ODevice *m_device;
};
