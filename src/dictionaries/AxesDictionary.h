#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class AxisDescriptor;

// Per-gearbox registry of axis descriptions and of the axis type names.
// Axis ids and axis type names share one key space: a map switched to an
// axis type takes its points from the axis registered under the type's name.
class AxesDictionary : public QObject
{
public:
    explicit AxesDictionary(QObject* parent = nullptr);
    ~AxesDictionary() override;

    QMap<QString, const AxisDescriptor*> axes() const { return axesById; }

    // Axis type name -> AxisType code of the driver messages.
    QMap<QString, int> axisTypes;
    // Owned; replaced as a whole by the map dictionary.
    QMap<QString, const AxisDescriptor*> axesById;

private:
    Q_DISABLE_COPY(AxesDictionary)
};
