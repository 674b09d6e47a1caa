#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Display units of driver IO functions and loggable channels. Units live only
// in memory (and as a number in log files); the GCU reports raw integers.
enum IoUnit_e : int {
    IO_UNIT_RAW = 0,        // no text, 0..1024
    IO_UNIT_ON_OFF = 1,     // "0/1"
    IO_UNIT_NM = 2,         // "Nm"
    IO_UNIT_RPM = 3,        // "RPM"
    IO_UNIT_KPA_1000 = 4,   // "kPa" 0..1000 (manifold pressure published by the Vantix device)
    IO_UNIT_PERCENT = 5,    // "%"
    IO_UNIT_KPH = 6,        // "kph"
    IO_UNIT_CELCIUS = 7,    // "Celcius"
    IO_UNIT_DEG_BTDC = 8,   // "deg BTDC"
    IO_UNIT_US = 9,         // "us"
    IO_UNIT_MS = 10,        // "ms"
    IO_UNIT_LAMBDA = 11,    // "Lam"
    IO_UNIT_GEAR = 12,
    IO_UNIT_MODE = 13,
    IO_UNIT_RATIO = 14,
    IO_UNIT_STATUS = 15,
    IO_UNIT_SLIP = 16,
    IO_UNIT_KPA_250 = 17,   // "kPa" 0..250 (MAP)
    IO_UNIT_KPA_550 = 18,   // "kPa" 0..550 (fuel pressure)
    IO_UNIT_KPA_BARO = 19,  // "kPa" 50..200
    IO_UNIT_KPA_2150 = 20,  // "kPa" 0..2150 (clutch pressure)
    IO_UNIT_VOLT = 21,      // "V"
    IO_UNIT_COUNT = 22
};

struct IoUnitDesc {
    QString text;
    double min;
    double max;
    int divider;
    double factor;

    // Display value = (raw / divider) * factor, in double precision.
    double scale(double raw) const { return raw / double(divider) * factor; }
};

class IoUnitDictionary : public QObject
{
public:
    ~IoUnitDictionary() override;

    // Never null: a unit outside the table yields the description of unit 0.
    static IoUnitDesc const *desc(IoUnit_e unit);

    // " [%1]" with the unit's text, or an empty string for units without text.
    static QString suffix(IoUnit_e unit);

private:
    IoUnitDictionary();

    QMap<IoUnit_e, IoUnitDesc const *> units;
    static IoUnitDictionary *_instance;
};
