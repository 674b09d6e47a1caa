/*
 * Turns an IO unit number into its text, display range and scaling. The first desc() call builds
 * the one table; later calls, including those made through suffix(), read the same entries, so
 * callers get pointers to shared data that they must not delete.
 */
#include "dictionaries/IoUnitDictionary.h"

IoUnitDictionary *IoUnitDictionary::_instance = nullptr;

IoUnitDictionary::IoUnitDictionary()
    : QObject(nullptr)
{
    struct Row { IoUnit_e unit; const char *text; double min; double max; int divider; double factor; };
    // The divider and the factor work together in IoUnitDesc::scale(): for IO_UNIT_PERCENT a raw
    // 512 becomes 512 / 1024 * 100 = 50.
    static const Row rows[] = {
        { IO_UNIT_RAW, "", 0, 1024, 1, 1 },
        { IO_UNIT_ON_OFF, "0/1", 0, 1, 1024, 1 },
        { IO_UNIT_NM, "Nm", 0, 1000, 1, 1 },
        { IO_UNIT_RPM, "RPM", 0, 8000, 1, 1 },
        { IO_UNIT_KPA_1000, "kPa", 0, 1000, 1, 1 },
        { IO_UNIT_PERCENT, "%", 0, 100, 1024, 100 },
        { IO_UNIT_KPH, "kph", 0, 150, 1, 1 },
        { IO_UNIT_CELCIUS, "Celcius", 0, 150, 1, 1 },
        { IO_UNIT_DEG_BTDC, "deg BTDC", -50, 50, 10, 1 },
        { IO_UNIT_US, "us", 0, 1000, 1, 1 },
        { IO_UNIT_MS, "ms", 0, 1000, 1, 1 },
        // The firmware reports lambda with two Q10 scalings stacked, hence
        // the divider and the 1/1024 factor together.
        { IO_UNIT_LAMBDA, "Lam", 0, 2, 1024, 0.0009765625 },
        { IO_UNIT_GEAR, "", -1, 8, 1, 1 },
        { IO_UNIT_MODE, "", -1, 4, 1, 1 },
        { IO_UNIT_RATIO, "", 0, 7, 1024, 1 },
        { IO_UNIT_STATUS, "", 0, 15, 1, 1 },
        { IO_UNIT_SLIP, "", 50, 150, 1024, 100 },
        { IO_UNIT_KPA_250, "kPa", 0, 250, 1, 1 },
        { IO_UNIT_KPA_550, "kPa", 0, 550, 1, 1 },
        { IO_UNIT_KPA_BARO, "kPa", 50, 200, 1, 1 },
        { IO_UNIT_KPA_2150, "kPa", 0, 2150, 1, 1 },
        { IO_UNIT_VOLT, "V", 0, 5, 1024, 5 },
    };
    for (const Row &r : rows)
        units.insert(r.unit, new IoUnitDesc{ QString::fromLatin1(r.text), r.min, r.max, r.divider, r.factor });
}

IoUnitDictionary::~IoUnitDictionary()
{
    qDeleteAll(units);
}

IoUnitDesc const *IoUnitDictionary::desc(IoUnit_e unit)
{
    if (!_instance)
        _instance = new IoUnitDictionary();
    // The IO_UNIT_RAW row must stay in the table: without it this fallback, and with it the result
    // for an unknown unit, would be null.
    IoUnitDesc const *fallback = _instance->units.value(IO_UNIT_RAW);
    return _instance->units.value(unit, fallback);
}

QString IoUnitDictionary::suffix(IoUnit_e unit)
{
    const QString text = desc(unit)->text;
    return text.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(text);
}
