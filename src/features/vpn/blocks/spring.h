#pragma once

namespace harlix {

// The highlight's slide: a spring of mass 1 and stiffness 500, critically damped, pulled from 0
// toward 1 with no start velocity. Its closed form is exact, so a slide comes to rest at the same
// time on every frame rate.
class CriticalSpring {
public:
    static constexpr double mass = 1.0;
    static constexpr double stiffness = 500.0;
    static double damping();  // 2 x sqrt(stiffness x mass): no overshoot, the quickest rest
    // At rest once both the distance to 1 and the speed are within this.
    static constexpr double tolerance = 1e-3;

    static double position(double seconds);
    static double velocity(double seconds);
    static bool isDone(double seconds);
};

}  // namespace harlix
