#pragma once

#include "io/IoTypes.h"

#include <QObject>
#include <QString>

namespace google { namespace protobuf { class Message; } }

struct DriverIoDesc;
class IoContainer;

// One driver function's chosen IO with a preset lock: a preset can take the
// choice over (and make it read-only) and give it back.
class DriverIoConf : public QObject
{
    Q_OBJECT
public:
    DriverIoConf(DriverIoDesc const *desc, io_id defaultIoId, IoContainer *ioContainer, QObject *parent = nullptr);

    io_id currentIoId() const { return current; }

    void setPreset(io_id ioId, QString alias);
    void unsetPreset();
    void encodeSelection(google::protobuf::Message *driverMessage) const;
    void decodeSelection(google::protobuf::Message const *driverMessage);

public slots:
    void ioDeleted(ioTypeId_t typeId, io_id ioId);

signals:
    void editabilityChanged(bool editability, QString presetIoAlias);
    void ioIdChanged(io_id ioId);

private:
    DriverIoDesc const *desc;
    io_id defaultIoId;
    io_id current;
    io_id previous;
    IoContainer *ioContainer;
};
