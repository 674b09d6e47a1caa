/*
 * Finds the parameter id of an input field and posts a request with its new value. The ids sit in
 * a nested map, group title first and field id second, built on first use and then kept.
 * postInputParam() posts only after each of its checks has passed.
 */
#include "gui/ParamIdDictionary.h"

#include "app/StateTracker.h"
#include "comm/Events.h"
#include "io/Io.h"

#include <QCoreApplication>

ParamIdDictionary *ParamIdDictionary::_instance = nullptr;

ParamIdDictionary::ParamIdDictionary() : QObject(nullptr)
{
    // The same field id means a different parameter in each group: 1005 gives 1 here, 13 for
    // analog switches and 22 for CAN.
    params.insert(QStringLiteral("Analog Inputs"), {{1005, 1}, {1006, 2}, {1007, 3}, {1008, 4}, {1002, 5}});
    params.insert(QStringLiteral("Analog Switch Inputs"), {{1002, 11}, {1003, 12}, {1005, 13}, {1006, 42}, {1008, 41}});
    params.insert(QStringLiteral("CAN Bus Inputs"),
                  {{1005, 22}, {1006, 21}, {1007, 1}, {1008, 2}, {1013, 3}, {1014, 4}, {1009, 5}});
    params.insert(QStringLiteral("Digital Inputs"), {{1002, 42}, {1004, 41}});
}

ParamIdDictionary *ParamIdDictionary::instance()
{
    if (!_instance)
        _instance = new ParamIdDictionary();
    return _instance;
}

int ParamIdDictionary::lookup(const QString &groupTitle, int fieldId)
{
    // value() inserts nothing: an unknown group yields an empty inner map, which then yields 0.
    return instance()->params.value(groupTitle).value(fieldId, 0);
}

bool LiveIoTuning::postInputParam(QObject *target, const Io &io, const QString &groupTitle, int fieldId,
                                  const QVariant &field, int value)
{
    if (!target || !StateTracker::instance().liveTuningEnabled)
        return false;
    // Numbers compare as numbers, whichever type the field keeps them in.
    const QVariant held = io.getField(fieldId);
    bool heldIsNumber = false;
    bool fieldIsNumber = false;
    const qlonglong heldNumber = held.toLongLong(&heldIsNumber);
    const qlonglong fieldNumber = field.toLongLong(&fieldIsNumber);
    // A held 5 and a new "5" count as equal; if either is no number, the variants themselves are
    // compared.
    if (heldIsNumber && fieldIsNumber ? heldNumber == fieldNumber : held == field)
        return false;
    const int storedId = io.getId();
    const int paramId = ParamIdDictionary::lookup(groupTitle, fieldId);
    // A parameter the GCU does not know is never sent: it would only be refused.
    if (paramId == 0)
        return false;
    IoTunerSetInputParamReq request;
    request.set_inputid(uint32_t(storedId));
    request.set_paramid(uint32_t(paramId));
    request.set_value(value);
    // The event queue takes ownership, so the event must be on the heap. True means queued, not
    // accepted by the GCU.
    QCoreApplication::postEvent(target, new EventIoTunerSetInputParamReq(request), Qt::NormalEventPriority);
    return true;
}
