#pragma once

#include <QPair>
#include <QString>

// The default aliases of the GCU's own supply and ignition inputs: the GCU
// reports these in 1/1024 V, and the plots give them fixed ranges.
inline bool isSystemVoltageDescription(const QString &description)
{
    return description == QLatin1String("Battery V") || description == QLatin1String("GCU 5V Out")
           || description == QLatin1String("IGN status");
}

// The value range the plots give those inputs, in volts.
inline QPair<double, double> systemVoltageRange(const QString &description)
{
    if (description == QLatin1String("Battery V"))
        return {0, 15};
    if (description == QLatin1String("GCU 5V Out"))
        return {0, 6};
    return {0, 1};
}
