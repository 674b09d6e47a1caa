#include "gui/IoData.h"

IoData::IoData(const IoDictionary *dictionary, IoContainer *container, QObject *parent)
    : IoDataItemModelIF(parent), m_dictionary(dictionary), m_container(container)
{
}
