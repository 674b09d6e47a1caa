#include "comm/Events.h"

// Out of line so that each event class has one home for its vtable.
EventMapModifyRequest::~EventMapModifyRequest() = default;
EventMapModifyResponse::~EventMapModifyResponse() = default;
EventMapTunerLastGetValueReq::~EventMapTunerLastGetValueReq() = default;
EventMapTunerLastGetValueResp::~EventMapTunerLastGetValueResp() = default;
EventIoTunerSetInputParamReq::~EventIoTunerSetInputParamReq() = default;
EventGcuReadConfigResp::~EventGcuReadConfigResp() = default;
EventFaultCountResp::~EventFaultCountResp() = default;
EventFaultGetFaultsResp::~EventFaultGetFaultsResp() = default;
EventCalibrationStatusResp::~EventCalibrationStatusResp() = default;
