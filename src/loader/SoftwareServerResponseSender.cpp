/*
 * Each send method fills one member of a fresh SoftwareServerResponse and passes it to
 * sendMessage, which serializes it and hands it to the device in a single write; decodeErrorPacket
 * only returns bytes.
 */
#include "loader/SoftwareServerResponseSender.h"

#include "loader/ClientConnection.h"

#include "SoftwareServer.pb.h"
#include "commands.pb.h"

SoftwareServerResponseSender::SoftwareServerResponseSender(ODevice *device)
    : m_device(device)
{
}

void SoftwareServerResponseSender::sendGetSerialNumber(const std::string &serial, DeviceMode mode, int vid, int pid)
{
    SoftwareServerResponse r;
    auto *s = r.mutable_getserialnumber();
    s->set_serialno(serial);
    // A mode that is neither of the two leaves devicemode unset.
    if (mode == Application)
        s->set_devicemode(GetSerialNumberResp::ApplicationMode);
    else if (mode == Bootloader)
        s->set_devicemode(GetSerialNumberResp::BootloaderMode);
    s->set_deviceusbvid(uint32_t(vid));
    s->set_deviceusbpid(uint32_t(pid));
    sendMessage(r);
}

void SoftwareServerResponseSender::sendGetFirmwareVersion(const std::string &version)
{
    SoftwareServerResponse r;
    r.mutable_getfirmwareversion()->set_version(version);
    sendMessage(r);
}

void SoftwareServerResponseSender::sendReceivedPacketFromGcu(const std::string &packet)
{
    SoftwareServerResponse r;
    r.mutable_receivepacketfromgcu()->set_data(packet);
    sendMessage(r);
}

void SoftwareServerResponseSender::sendReconnect()
{
    SoftwareServerResponse r;
    // The call itself marks the empty reconnect member as present; without it the answer would
    // name no kind.
    r.mutable_reconnect();
    sendMessage(r);
}

void SoftwareServerResponseSender::sendShowMessage(Buttons button)
{
    SoftwareServerResponse r;
    auto *m = r.mutable_showmessage();
    // The cast relies on both enums numbering the buttons alike, 0 (bNoButton) to 18 (bIgnore).
    // For a value outside, such as 19, clickedbutton stays unset and the answer is still sent.
    if (int(button) >= 0 && int(button) <= 18)
        m->set_clickedbutton(static_cast<ShowMessageResp::Buttons>(button));
    sendMessage(r);
}

void SoftwareServerResponseSender::sendMessage(SoftwareServerResponse &message)
{
    m_device->write(message.SerializeAsString());
}

std::string SoftwareServerResponseSender::decodeErrorPacket()
{
    Response r;
    r.set_result(commandDecodeError);
    return r.SerializeAsString();
}
