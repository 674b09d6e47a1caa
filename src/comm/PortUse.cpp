#include "comm/PortUse.h"

#include "comm/PortOpenFailure.h"

QString PortUse::refusal(const QString &path)
{
    if (PortDrains::instance().isDraining(path))
        return PortDrains::refusal();
    return PortOpenFailure::heldByLock(path);
}

qint64 PortUse::opened(const QString &path)
{
    m_path = path;
    m_frames.reset();
    return PortDrains::instance().takeUntoldCut(path);
}

void PortUse::end(QSerialPort *port)
{
    PortDrains::instance().end(port, m_path, m_frames);
    m_frames.reset();
}
