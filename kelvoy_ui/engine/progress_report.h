#pragma once

// How a run's stages move the progress bar: a report per step, and the
// stretches of the bar (bands) each stage fills.

#include <functional>

#include <QString>

namespace kelvoy {

// A progress step of a run: the percentage (0 to 100) and a message for the
// window's pane, empty for a step that only moves the bar. Called on the
// thread that runs the stage.
using ProgressReport = std::function<void(double percent, const QString &msg)>;

// A stretch of the bar, in percent, that one stage, game or part fills from
// begin to end.
struct ProgressBand {
    double begin = 0;
    double end = 100;

    // The point that far (0 to 1) into the band.
    double At(double fraction) const { return fraction * (end - begin) + begin; }
    // The i-th of n equal slices of the band (0-based).
    ProgressBand Slice(int i, int n) const
    {
        return {At(static_cast<double>(i) / n), At(static_cast<double>(i + 1) / n)};
    }
};

// The run's stages on the bar: preparing from 0, the launchers' data from 10
// (a line for each at its share up to 30), the games from 30 to 100.
constexpr double kPreparePercent = 0;
constexpr ProgressBand kLaunchersBand{10, 30};
constexpr ProgressBand kGamesBand{30, 100};

} // namespace kelvoy
