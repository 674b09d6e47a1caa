#include "resources/ui/SuiteResources.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerSuiteGuiResources()
{
    Q_INIT_RESOURCE(suite_gui_resources);
}

void initSuiteResources()
{
    static const bool done = (registerSuiteGuiResources(), true);
    Q_UNUSED(done);
}
