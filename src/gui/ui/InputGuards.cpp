/*
 * Installs the wheel and opening-click guards together through one install() call.
 */
#include "gui/ui/InputGuards.h"

#include "gui/ui/FieldWheelGuard.h"
#include "gui/ui/OpeningClicks.h"

namespace InputGuards {

void install()
{
    FieldWheelGuard::install();
    OpeningClicks::install();
}

} // namespace InputGuards
