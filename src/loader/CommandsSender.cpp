/*
 * Turns a method call into one serialised protobuf Command and hands it to the ComPort. A method
 * takes a fresh message from newCommand(), selects its request through the matching mutable_
 * accessor, fills in the arguments and passes the result to send() with a line for the trace.
 * send() keeps the id the port returns, which is the state the methods share. A later send
 * overwrites that id, so a caller that matches answers to requests, as the firmware upload does,
 * must read lastRequestId() before it sends anything else.
 */
#include "loader/CommandsSender.h"

#include "loader/ComPort.h"

#include "commands.pb.h"

#include <string>

namespace {

Command newCommand()
{
    Command c;
    c.set_version(1);
    return c;
}

// Taking long long lets signed and unsigned int arguments share one helper without changing value:
// -5 prints as -5, and 4294967295 does not turn negative.
std::string n(long long v)
{
    return std::to_string(v);
}

// Maps the int of the public interface to the protobuf enum: 0 gives xAxis, 1 gives yAxis. For
// another value, such as 2, it returns false and leaves *out unwritten, so callers must test the
// result before they read it.
bool setAxis(int axis, MapTunerMapAxis *out)
{
    if (axis == CommandsSender::XAxis)
        *out = xAxis;
    else if (axis == CommandsSender::YAxis)
        *out = yAxis;
    else
        return false;
    return true;
}

} // namespace

CommandsSender::CommandsSender(ComPort &port)
    : m_port(port)
{
}

// The trace line is written before the port is called, so it precedes whatever the port does with
// the request. An id of 0 replaces the earlier one too, so a dropped request is not mistaken for
// its predecessor.
void CommandsSender::send(const std::string &trace, const Command &command)
{
    loaderTrace(trace);
    m_lastRequestId = m_port.commandSend(command.SerializeAsString());
}

void CommandsSender::sendResetToBootloader()
{
    Command c = newCommand();
    // The request has no arguments, but the call is still needed: mutable_ access is what marks
    // the field as present. Without it the message would carry the version and no request. The
    // other methods without arguments rely on the same effect.
    c.mutable_resettobootloader();
    send("sendResetToBootloader()", c);
}

void CommandsSender::sendRsaPublicKey(const std::string &key)
{
    Command c = newCommand();
    c.mutable_firmwarepublickey()->set_data(key);
    // The trace gives the method's name without the key, and so do the AES key and key exchange
    // methods.
    send("sendRsaPublicKey()", c);
}

void CommandsSender::sendAesKey(const std::string &key)
{
    Command c = newCommand();
    c.mutable_aeskey()->set_data(key);
    send("sendAesKey()", c);
}

void CommandsSender::sendKeyExchange(const std::string &data)
{
    Command c = newCommand();
    c.mutable_keyexchange()->set_data(data);
    send("sendKeyExchange()", c);
}

// The data comes by value, so a caller with a temporary can move it in. The firmware upload passes
// a const reference and so gets a copy made, which leaves its own bytes intact for sending the
// command again.
void CommandsSender::sendCommand(std::string data)
{
    Command c = newCommand();
    c.mutable_command()->set_data(std::move(data));
    send("sendCommand()", c);
}

// The number is the caller's choice, and the sender keeps no count of its own. The firmware upload
// uses this as a probe: a pong to a ping written after a step shows that the step was passed over.
void CommandsSender::sendPing(unsigned int seq)
{
    Command c = newCommand();
    c.mutable_ping()->set_seq_no(seq);
    send("sendPing(sequenceNo = " + n(seq) + ")", c);
}

void CommandsSender::sendModuleKeyPublicKeyRequest()
{
    Command c = newCommand();
    c.mutable_getmodulekey();
    send("sendModuleKeyPublicKeyRequest()", c);
}

void CommandsSender::sendReset()
{
    Command c = newCommand();
    c.mutable_reset();
    send("sendReset()", c);
}

void CommandsSender::sendGetIds()
{
    Command c = newCommand();
    c.mutable_getdeviceid();
    send("sendGetIds()", c);
}

// Does the work of send() itself, because it traces one line per channel after the heading. An
// empty list still sends a start request, with no inputs. The channels are read and not changed,
// though the reference is not const.
void CommandsSender::sendLoggerStart(std::vector<unsigned int> &channels, bool passive)
{
    Command c = newCommand();
    auto *start = c.mutable_loggerstart();
    for (unsigned int ch : channels)
        start->add_inputs(ch);
    start->set_mode(passive ? DataloggerStart::passive : DataloggerStart::active);
    loaderTrace("sendLoggerStart()");
    for (unsigned int ch : channels)
        loaderTrace("channel: " + n(ch));
    // Must store the id just as send() does, or lastRequestId() would still name the request
    // before this one.
    m_lastRequestId = m_port.commandSend(c.SerializeAsString());
}

void CommandsSender::sendLoggerDataRequest()
{
    Command c = newCommand();
    c.mutable_loggergetdata();
    send("sendLoggerDataRequest()", c);
}

void CommandsSender::sendLoggerStop()
{
    Command c = newCommand();
    c.mutable_loggerstop();
    send("sendLoggerStop()", c);
}

void CommandsSender::sendVirtualInputValue(unsigned int id, int value)
{
    Command c = newCommand();
    // Both calls return the same nested message: the first creates it and the second adds to it.
    c.mutable_virtualinputset()->set_virtualinputid(id);
    c.mutable_virtualinputset()->set_virtualinputvalue(value);
    send("sendVirtualInputValue(id=" + n(id) + ", value=" + n(value) + ")", c);
}

void CommandsSender::sendPidTunerStartReq()
{
    Command c = newCommand();
    c.mutable_pidtunerstart();
    send("sendPidTunerStartReq()", c);
}

// The two caps travel as lowlimit and highlimit. The values go out as they are given, and the
// trace repeats all six of them.
void CommandsSender::sendPidTunerSetPidReq(unsigned int pidId, int p, int i, int d, int lowerCap, int upperCap)
{
    Command c = newCommand();
    auto *r = c.mutable_pidtunerset();
    r->set_pidid(pidId);
    r->set_p(p);
    r->set_i(i);
    r->set_d(d);
    r->set_lowlimit(lowerCap);
    r->set_highlimit(upperCap);
    send("sendPidTunerSetPidReq(pidId=" + n(pidId) + ", p=" + n(p) + ", i=" + n(i) + ", d=" + n(d)
             + ", lowerCap=" + n(lowerCap) + ", upperCap=" + n(upperCap) + ")",
         c);
}

void CommandsSender::sendPidTunerGetPidReq(unsigned int pidId)
{
    Command c = newCommand();
    c.mutable_pidtunerget()->set_pidid(pidId);
    send("sendPidTunerGetPidReq(pidId=" + n(pidId) + ")", c);
}

void CommandsSender::sendPidTunerResetReq(unsigned int pidId)
{
    Command c = newCommand();
    c.mutable_pidtunerreset()->set_pidid(pidId);
    send("sendPidTunerResetReq(pidId=" + n(pidId) + ")", c);
}

void CommandsSender::sendMapTunerStartReq()
{
    Command c = newCommand();
    c.mutable_maptunerstart();
    send("sendMapTunerStartReq()", c);
}

void CommandsSender::sendMapTunerGetMapDetails(unsigned int mapId)
{
    Command c = newCommand();
    c.mutable_maptunergetmapdetails()->set_mapid(mapId);
    send("sendMapTunerGetMapDetails(mapId=" + n(mapId) + ")", c);
}

void CommandsSender::sendMapTunerSetMapLabel(unsigned int mapId, int axis, unsigned int position, int label)
{
    Command c = newCommand();
    auto *r = c.mutable_maptunersetmaplabel();
    r->set_mapid(mapId);
    MapTunerMapAxis a;
    // With an unknown axis the field stays unset and the request is still sent. The trace prints
    // the caller's number, so axis=2 in the log goes with a message that has no axis.
    if (setAxis(axis, &a))
        r->set_axis(a);
    r->set_position(position);
    r->set_label(label);
    send("sendMapTunerSetMapLabel(mapId=" + n(mapId) + ", axis=" + n(axis) + ", position=" + n(position)
             + ", label=" + n(label) + ")",
         c);
}

void CommandsSender::sendMapTunerGetMapLabel(unsigned int mapId, int axis, unsigned int position)
{
    Command c = newCommand();
    auto *r = c.mutable_maptunergetmaplabel();
    r->set_mapid(mapId);
    MapTunerMapAxis a;
    // As in sendMapTunerSetMapLabel(), an unknown axis leaves the field out and does not stop the
    // request.
    if (setAxis(axis, &a))
        r->set_axis(a);
    r->set_position(position);
    send("sendMapTunerGetMapLabel(mapId=" + n(mapId) + ", axis=" + n(axis) + ", position=" + n(position) + ")",
         c);
}

// Here x and y are traced as xIndex and yIndex, so they are positions in the map; the label
// requests address one axis and a position on it.
void CommandsSender::sendMapTunerSetMapValue(unsigned int mapId, unsigned int x, unsigned int y, int value)
{
    Command c = newCommand();
    auto *r = c.mutable_maptunersetmapvalue();
    r->set_mapid(mapId);
    r->set_x(x);
    r->set_y(y);
    r->set_value(value);
    send("sendMapTunerSetMapValue(mapId=" + n(mapId) + ", xIndex=" + n(x) + ", yIndex=" + n(y)
             + ", value=" + n(value) + ")",
         c);
}

void CommandsSender::sendMapTunerGetMapValue(unsigned int mapId, unsigned int x, unsigned int y)
{
    Command c = newCommand();
    auto *r = c.mutable_maptunergetmapvalue();
    r->set_mapid(mapId);
    r->set_x(x);
    r->set_y(y);
    send("sendMapTunerGetMapValue(mapId=" + n(mapId) + ", xIndex=" + n(x) + ", yIndex=" + n(y) + ")", c);
}

void CommandsSender::sendMapTunerGetMap(unsigned int mapId)
{
    Command c = newCommand();
    c.mutable_maptunergetmap()->set_mapid(mapId);
    send("sendMapTunerGetMap(mapId=" + n(mapId) + ")", c);
}

void CommandsSender::sendMapTunerGetLastGetValue(unsigned int mapId)
{
    Command c = newCommand();
    c.mutable_maptunergetlastgetvalue()->set_mapid(mapId);
    send("sendMapTunerGetLastGetValue(mapId=" + n(mapId) + ")", c);
}

// The data is moved into the request, and the trace shows the segment alone, so a large segment
// does not flood the log.
void CommandsSender::sendConfigWriteReq(unsigned int segment, std::string data)
{
    Command c = newCommand();
    c.mutable_writeconfiguration()->set_segment(segment);
    c.mutable_writeconfiguration()->set_data(std::move(data));
    send("sendConfigWriteReq(segment=" + n(segment) + ")", c);
}

void CommandsSender::sendConfigReadReq(unsigned int segment)
{
    Command c = newCommand();
    c.mutable_readconfiguration()->set_segment(segment);
    send("sendConfigReadReq(segment=" + n(segment) + ")", c);
}

void CommandsSender::sendConfigEraseReq(unsigned int segment)
{
    Command c = newCommand();
    c.mutable_eraseconfiguration()->set_segment(segment);
    send("sendConfigEraseReq()", c);
}

void CommandsSender::sendCalibrationWriteReq(std::string data)
{
    Command c = newCommand();
    c.mutable_writecalibration()->set_data(std::move(data));
    send("sendCalibrationWriteReq", c);
}

// Goes out as the calibrationstart request, while the trace keeps the method's name. Search for
// both words when following it from the log to the protocol; sendAdaptationStatus() and
// calibrationstatus are paired the same way.
void CommandsSender::sendAdaptationStart()
{
    Command c = newCommand();
    c.mutable_calibrationstart();
    send("sendAdaptationStart", c);
}

void CommandsSender::sendAdaptationStatus()
{
    Command c = newCommand();
    c.mutable_calibrationstatus();
    send("sendAdaptationStatus", c);
}

void CommandsSender::sendCandumpStart()
{
    Command c = newCommand();
    c.mutable_candumpstart();
    send("sendCandumpStart", c);
}

void CommandsSender::sendCandumpStop()
{
    Command c = newCommand();
    c.mutable_candumpstop();
    send("sendCandumpStop", c);
}

void CommandsSender::sendGetFirmwareId()
{
    Command c = newCommand();
    c.mutable_getfirmwareid();
    send("sendGetFirmwareId", c);
}

void CommandsSender::sendFaultGetFaultCountReq()
{
    Command c = newCommand();
    c.mutable_faultgetfaultcount();
    send("sendFaultGetFaultCountReq", c);
}

void CommandsSender::sendFaultGetFaultsReq()
{
    Command c = newCommand();
    c.mutable_faultgetfaults();
    send("sendFaultGetFaultsReq", c);
}

// Like the methods above it, this returns once the port has taken the request. The outcome comes
// later as an answer, to be matched by lastRequestId().
void CommandsSender::sendFaultCleanFaultsReq()
{
    Command c = newCommand();
    c.mutable_faultcleanfaults();
    send("sendFaultCleanFaultsReq", c);
}
