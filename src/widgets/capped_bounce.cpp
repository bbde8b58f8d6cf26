/*
 * Damps a drag past the start by the friction and the current pull: at 80 px pulled, a further 20
 * px moves the content 5.
 */
#include "widgets/capped_bounce.h"

#include <algorithm>

namespace bounce {

double cappedPullFactor(double pulledPx) {
    if (pulledPx <= 0) return 1;
    return std::clamp(1 - pulledPx / kPullCapPx, 0.0, 1.0);
}

double cappedBounceUserOffset(double pulledPx, double dragPx) {
    if (dragPx <= 0 || pulledPx < 0) return dragPx;
    if (pulledPx == 0) return dragPx * kOverscrollFriction;
    return dragPx * kOverscrollFriction * cappedPullFactor(pulledPx);
}

}  // namespace bounce
