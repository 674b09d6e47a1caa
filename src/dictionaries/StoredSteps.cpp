#include "dictionaries/StoredSteps.h"

#include <cmath>
#include <limits>

int StoredSteps::nearest(double shown, double stepsPerUnit)
{
    const double product = shown * stepsPerUnit;
    if (!std::isfinite(product))
        return 0;
    const double nudge = 1e-9 * std::max(1.0, std::fabs(product));
    const double rounded = std::round(product >= 0 ? product + nudge : product - nudge);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}
