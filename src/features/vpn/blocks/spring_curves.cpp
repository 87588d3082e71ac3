/*
 * Cubic easing that clamps its input first, so an overshooting caller still gets 0..1.
 */
#include "features/vpn/blocks/spring_curves.h"

#include <algorithm>

namespace harlix {

double easeInOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.5) return 4.0 * t * t * t;
    // At t = 0.75, u is 0.5 and the result 0.9375.
    const double u = -2.0 * t + 2.0;
    return 1.0 - u * u * u / 2.0;
}

double easeOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

}  // namespace harlix
