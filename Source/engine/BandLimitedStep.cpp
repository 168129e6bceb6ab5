#include "BandLimitedStep.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
// The modified Bessel function of the first kind, order 0, by its series.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

const BandLimitedStep& BandLimitedStep::get()
{
    static const BandLimitedStep step;
    return step;
}

BandLimitedStep::BandLimitedStep()
{
    constexpr double cutoff = 0.42, beta = 5.0;
    constexpr double pi = 3.14159265358979323846;
    std::array<double, last + 1> kernel {};
    double area = 0.0;
    for (int i = 0; i <= last; ++i)
    {
        const double x = (double) (i - halfWidth * stepsPerSample) / stepsPerSample;
        const double sinc = i == halfWidth * stepsPerSample ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * x) / (pi * x);
        const double r = x / halfWidth;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
        kernel[(size_t) i] = sinc * window;
        area += kernel[(size_t) i];
    }
    // integrated by the trapezoid rule and scaled so the step ends at exactly 1
    double sum = 0.0;
    for (int i = 0; i <= last; ++i)
    {
        sum += kernel[(size_t) i];
        table[(size_t) i] = (float) ((sum - 0.5 * kernel[(size_t) i] - 0.5 * kernel[0]) / (area - 0.5 * kernel[0] - 0.5 * kernel[last]));
    }
    table[(size_t) last] = 1.0f;
    table[(size_t) last + 1] = 1.0f;
}
} // namespace vorn
