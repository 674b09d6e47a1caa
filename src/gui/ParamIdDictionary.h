#pragma once

// The GCU's parameter ids of the input fields that can be tuned live, by IO
// group title and field id (configuration message field number + 1000), and
// the IO tuner request that carries one new value to the GCU.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class Io;
class IoGuiIF;

class ParamIdDictionary : public QObject
{
    Q_OBJECT
public:
    // Parameter id of a field; 0 when the GCU knows no such parameter.
    static int lookup(const QString &groupTitle, int fieldId);
    static ParamIdDictionary *instance();

    QMap<QString, QMap<int, int>> params;

private:
    ParamIdDictionary();
    static ParamIdDictionary *_instance;
};

namespace LiveIoTuning {

// Posts one IO tuner request (event 1011) to `target` for a new value of an
// input's field, when live tuning is on, a target is given, the GCU knows
// the field (parameter id not 0) and the field changes: `field` is what the
// field is to hold, `value` what the GCU is sent for it (an input's stored
// id where the field holds an io_id). A field confirmed as it was writes
// nothing, as a map cell does. Returns whether a request was posted. Called
// before the field takes its new value.
bool postInputParam(QObject *target, const Io &io, const QString &groupTitle, int fieldId, const QVariant &field,
                    int value);

} // namespace LiveIoTuning
