#pragma once

#include <QEvent>
#include <QVector>

#include "map_commands.pb.h"
#include "io_commands.pb.h"
#include "gcu_commands.pb.h"
#include "fault_commands.pb.h"
#include "driver_commands.pb.h"

// The one numbering of the suite's own events between the requesting objects,
// the GCU link (CommService) and the receivers of its answers. Fixed numbers,
// never registered with Qt; everything below 1000 is Qt's own.
namespace CustomEvent {
enum Type : int {
    First = 1000,
    LinkClosed = 1002,               // plain, CommService -> its parent
    Connect = 1003,                  // plain, -> CommService::connectToGcu
    Disconnect = 1004,               // plain, -> CommService::disconnectFromGcu
    MapModifyRequest = 1005,         // EventMapModifyRequest
    MapModifyResponse = 1006,        // EventMapModifyResponse, -> map model
    MapTunerLastGetValueReq = 1009,  // EventMapTunerLastGetValueReq
    MapTunerLastGetValueResp = 1010, // EventMapTunerLastGetValueResp, -> map model
    IoTunerSetInputParamReq = 1011,  // EventIoTunerSetInputParamReq
    MapTunerStart = 1013,            // plain
    Unused1014 = 1014,               // plain, accepted by the main window only
    GcuReadConfigResp = 1015,        // EventGcuReadConfigResp, -> application manager
    FaultCountReq = 1026,            // plain
    FaultCountResp = 1027,           // EventFaultCountResp, -> main window
    FaultGetFaultsReq = 1028,        // plain
    FaultGetFaultsResp = 1029,       // EventFaultGetFaultsResp, -> main window
    FaultCleanFaults = 1030,         // plain
    CalibrationStartOutputs = 1032,  // plain
    CalibrationStartControllers = 1033, // plain
    CalibrationStarted = 1034,       // plain, -> main window
    CalibrationStatusReq = 1035,     // plain
    CalibrationStatusResp = 1036,    // EventCalibrationStatusResp, -> main window
    CandumpStart = 1037,             // plain
    CandumpStop = 1038,              // plain
    EraseAdaptations = 1039,         // plain, erases segments 3 and 4
    Last = 1039
};

inline QEvent::Type type(Type t) { return static_cast<QEvent::Type>(t); }
} // namespace CustomEvent

// Each class carries its own copy of one message; the receiver reads payload
// while handling the event and never keeps a pointer into it.
class EventMapModifyRequest : public QEvent
{
public:
    explicit EventMapModifyRequest(const MapTunerSetMapValueReq &message)
        : QEvent(CustomEvent::type(CustomEvent::MapModifyRequest)), payload(message) {}
    ~EventMapModifyRequest() override;
    MapTunerSetMapValueReq payload;
};

class EventMapModifyResponse : public QEvent
{
public:
    explicit EventMapModifyResponse(const MapTunerSetMapValueResp &message)
        : QEvent(CustomEvent::type(CustomEvent::MapModifyResponse)), payload(message) {}
    ~EventMapModifyResponse() override;
    MapTunerSetMapValueResp payload;
};

// Carries the tuner ids of the maps whose last used point is asked for.
class EventMapTunerLastGetValueReq : public QEvent
{
public:
    explicit EventMapTunerLastGetValueReq(const QVector<uint> &ids)
        : QEvent(CustomEvent::type(CustomEvent::MapTunerLastGetValueReq)), tunerIds(ids) {}
    ~EventMapTunerLastGetValueReq() override;
    QVector<uint> tunerIds;
};

class EventMapTunerLastGetValueResp : public QEvent
{
public:
    explicit EventMapTunerLastGetValueResp(const MapTunerGetLastGetValueResp &message)
        : QEvent(CustomEvent::type(CustomEvent::MapTunerLastGetValueResp)), payload(message) {}
    ~EventMapTunerLastGetValueResp() override;
    MapTunerGetLastGetValueResp payload;
};

class EventIoTunerSetInputParamReq : public QEvent
{
public:
    explicit EventIoTunerSetInputParamReq(const IoTunerSetInputParamReq &message)
        : QEvent(CustomEvent::type(CustomEvent::IoTunerSetInputParamReq)), payload(message) {}
    ~EventIoTunerSetInputParamReq() override;
    IoTunerSetInputParamReq payload;
};

class EventGcuReadConfigResp : public QEvent
{
public:
    explicit EventGcuReadConfigResp(const ReadConfigurationResp &message)
        : QEvent(CustomEvent::type(CustomEvent::GcuReadConfigResp)), payload(message) {}
    ~EventGcuReadConfigResp() override;
    ReadConfigurationResp payload;
};

class EventFaultCountResp : public QEvent
{
public:
    explicit EventFaultCountResp(const FaultGetFaultCountResp &message)
        : QEvent(CustomEvent::type(CustomEvent::FaultCountResp)), payload(message) {}
    ~EventFaultCountResp() override;
    FaultGetFaultCountResp payload;
};

class EventFaultGetFaultsResp : public QEvent
{
public:
    explicit EventFaultGetFaultsResp(const FaultGetFaultsResp &message)
        : QEvent(CustomEvent::type(CustomEvent::FaultGetFaultsResp)), payload(message) {}
    ~EventFaultGetFaultsResp() override;
    FaultGetFaultsResp payload;
};

class EventCalibrationStatusResp : public QEvent
{
public:
    explicit EventCalibrationStatusResp(const DriverCalibrationStatusResp &message)
        : QEvent(CustomEvent::type(CustomEvent::CalibrationStatusResp)), payload(message) {}
    ~EventCalibrationStatusResp() override;
    DriverCalibrationStatusResp payload;
};
