#pragma once

#include <QObject>

#include <string>
#include <vector>

class ComPort;
class Command;

// Builds one GCU request per call (a Command with version 1 and one request
// set) and writes it as a frame through the uploader's transport. It only
// sends: answers reach the owner through the transport's commandRead.
class CommandsSender : public QObject
{
    Q_OBJECT

public:
    enum MapAxis { XAxis = 0, YAxis = 1 };

    explicit CommandsSender(ComPort &port);

    ComPort &port() const { return m_port; }
    // The transport's id of the last request sent (0: it was dropped), to
    // know its answer by.
    quint64 lastRequestId() const { return m_lastRequestId; }

    void sendResetToBootloader();
    void sendRsaPublicKey(const std::string &key);
    void sendAesKey(const std::string &key);
    void sendKeyExchange(const std::string &data);
    void sendCommand(std::string data);
    void sendPing(unsigned int seq);
    void sendModuleKeyPublicKeyRequest();
    void sendReset();
    void sendGetIds();
    void sendLoggerStart(std::vector<unsigned int> &channels, bool passive);
    void sendLoggerDataRequest();
    void sendLoggerStop();
    void sendVirtualInputValue(unsigned int id, int value);
    void sendPidTunerStartReq();
    void sendPidTunerSetPidReq(unsigned int pidId, int p, int i, int d, int lowerCap, int upperCap);
    void sendPidTunerGetPidReq(unsigned int pidId);
    void sendPidTunerResetReq(unsigned int pidId);
    void sendMapTunerStartReq();
    void sendMapTunerGetMapDetails(unsigned int mapId);
    void sendMapTunerSetMapLabel(unsigned int mapId, int axis, unsigned int position, int label);
    void sendMapTunerGetMapLabel(unsigned int mapId, int axis, unsigned int position);
    void sendMapTunerSetMapValue(unsigned int mapId, unsigned int x, unsigned int y, int value);
    void sendMapTunerGetMapValue(unsigned int mapId, unsigned int x, unsigned int y);
    void sendMapTunerGetMap(unsigned int mapId);
    void sendMapTunerGetLastGetValue(unsigned int mapId);
    void sendConfigWriteReq(unsigned int segment, std::string data);
    void sendConfigReadReq(unsigned int segment);
    void sendConfigEraseReq(unsigned int segment);
    void sendCalibrationWriteReq(std::string data);
    void sendAdaptationStart();
    void sendAdaptationStatus();
    void sendCandumpStart();
    void sendCandumpStop();
    void sendGetFirmwareId();
    void sendFaultGetFaultCountReq();
    void sendFaultGetFaultsReq();
    void sendFaultCleanFaultsReq();

private:
    void send(const std::string &trace, const Command &command);

    ComPort &m_port;
    quint64 m_lastRequestId = 0;
};
