// A least-squares line y = intercept + slope * x through points: the tempo and phase of a run of
// beats or clock ticks (x their times, y their counts) read together, so that the jitter of each
// time averages out instead of reaching the tempo one interval at a time.
#pragma once

#include <cstddef>

namespace host {

struct LineFit {
    double intercept = 0;
    double slope = 0;
    bool valid = false;  // false for fewer than two points or when every x is the same
};

// Points as two arrays of `n`; the sums are taken about the means, which keeps large times (a show
// an hour in) from losing the tempo to rounding.
template <typename X, typename Y>
LineFit fitLine(const X& xs, const Y& ys, size_t n)
{
    LineFit fit;
    if (n < 2)
        return fit;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += xs[i];
        my += ys[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = xs[i] - mx;
        sxx += dx * dx;
        sxy += dx * (ys[i] - my);
    }
    if (!(sxx > 0))
        return fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    fit.valid = true;
    return fit;
}

}  // namespace host
