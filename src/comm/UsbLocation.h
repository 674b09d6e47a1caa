#pragma once

#include <QString>

// Where a serial device is plugged in, as the system names it: the USB port
// path of the device behind the terminal ("1-2.3": bus 1, port 2 of the root
// hub, port 3 of the hub behind it). It stays the same while the device
// restarts (also into another USB identity) and changes when it is plugged
// into another port; its device path (/dev/ttyACMn) does not tell that.
//
// `portName` is the terminal's name ("ttyACM0"), looked up under `sysRoot`
// (the system's device tree). Empty where it is not known: no such
// terminal, a terminal that is no USB device, or a system without that tree.
QString usbLocation(const QString &portName, const QString &sysRoot = QStringLiteral("/sys"));
