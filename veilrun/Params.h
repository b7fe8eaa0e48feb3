// The logical parameters of Veilrun, in declaration order. The host index of each is recorded in
// Veilrun's parameter index table while declaring; code reads values through that table.
#pragma once

#include <cstdint>

namespace veilrun {

constexpr int kKinds = 5;       // UP, DOWN, RIGHT, LEFT, SHAPE WIPE
constexpr int kSlotsPerKind = 4;
constexpr int kSlots = kKinds * kSlotsPerKind;

enum Kind : int { Up = 0, Down = 1, Right = 2, Left = 3, Shape = 4 };

enum class Param : int {
    // Buttons: one per kind in kind order, then the three that act on all kinds.
    UpButton,
    DownButton,
    RightButton,
    LeftButton,
    ShapeButton,
    All,
    Random,
    Stop,
    // "Spread"
    SpreadType,
    SpreadAmount,
    SpreadScale,
    SpreadMotion,
    RippleEchoes,
    EchoGap,
    // "Speed", in kind order
    UpSpeed,
    DownSpeed,
    RightSpeed,
    LeftSpeed,
    ShapeSpeed,
    // "Shape Wipe"
    ShapeType,
    ShapeFit,
    ShapeSpin,
    CenterX,
    CenterY,
    // "Look"
    ColorMode,
    MirrorMode,
    Trail,
    Softness,
    Glow,
    DotScreen,
    DotScale,
    Area,
    WipeOpacity,
    // "Colors": four host parameters each (hue, saturation, brightness, alpha)
    MainColor,
    UpColor,
    DownColor,
    RightColor,
    LeftColor,
    ShapeColor,
    // "Tempo", appended after the colours so that the earlier host indices stay
    TempoSync,
    StartOn,
    UpBeats,
    DownBeats,
    RightBeats,
    LeftBeats,
    ShapeBeats,
    // "Auto", appended after the tempo's
    AutoEvery,
    AutoWipe,
    Count
};

constexpr int kParamCount = int(Param::Count);
static_assert(kParamCount == 48, "48 logical parameters");

// The kind's button, speed, colour and length in beats.
constexpr Param buttonOf(int kind) { return Param(int(Param::UpButton) + kind); }
constexpr Param speedOf(int kind) { return Param(int(Param::UpSpeed) + kind); }
constexpr Param colorOf(int kind) { return Param(int(Param::UpColor) + kind); }
constexpr Param beatsOf(int kind) { return Param(int(Param::UpBeats) + kind); }

}  // namespace veilrun
