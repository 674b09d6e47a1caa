#include "dictionaries/MetaTypes.h"

#include "dictionaries/Limits.h"

#include <QMetaType>

void registerSuiteMetaTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qRegisterMetaType<limits_i>("limits_i");
    qRegisterMetaType<limits_d>("limits_d");
    // QMap<int, X> already carries the associative-iterable conversion; the
    // typedef names make the types findable by the names used in the tables.
    qRegisterMetaType<MetaType_StringMap>("MetaType_StringMap");
    qRegisterMetaType<MetaType_IntMap>("MetaType_IntMap");
}
