#include "features/vpn/blocks/spring.h"

#include <cmath>

namespace harlix {

namespace {
double omega() { return std::sqrt(CriticalSpring::stiffness / CriticalSpring::mass); }
}  // namespace

double CriticalSpring::damping() { return 2.0 * std::sqrt(stiffness * mass); }

// x(t) = 1 - (1 + w t) e^(-w t), the critically damped answer to x(0) = 0, x'(0) = 0.
double CriticalSpring::position(double seconds) {
    const double wt = omega() * seconds;
    return 1.0 - (1.0 + wt) * std::exp(-wt);
}

double CriticalSpring::velocity(double seconds) {
    const double w = omega();
    return w * w * seconds * std::exp(-w * seconds);
}

bool CriticalSpring::isDone(double seconds) {
    return std::abs(position(seconds) - 1.0) < tolerance && std::abs(velocity(seconds)) < tolerance;
}

}  // namespace harlix
