#include "veilrun/Variants.h"

namespace veilrun {

int variantFor(Passes passes, int32_t spread, bool echoes)
{
    if (passes == NoPass)
        return kIdleVariant;
    const int type = spread >= 0 && spread < kSpreadTypes ? int(spread) : 0;
    return 1 + type * 6 + (echoes ? 3 : 0) + (int(passes) - 1);
}

int variantOf(const Uniforms& u)
{
    const bool straight = u.straightDrawn > 0;
    const bool shape = u.drawnCount > u.straightDrawn;
    const Passes passes = Passes((straight ? StraightPasses : NoPass) | (shape ? ShapePasses : NoPass));
    return variantFor(passes, u.spread, u.echoes > 0);
}

std::string variantDefines(int variant)
{
    if (variant <= kIdleVariant || variant >= kVariants)
        return "#define IDLE\n";
    const int spread = (variant - 1) / 6;
    const bool echoes = (variant - 1) % 6 >= 3;
    const int passes = (variant - 1) % 3 + 1;
    std::string text = "#define SPREAD " + std::to_string(spread) + "\n";
    if (passes & StraightPasses)
        text += "#define STRAIGHT_PASSES\n";
    if (passes & ShapePasses)
        text += "#define SHAPE_PASSES\n";
    if (echoes)
        text += "#define ECHOES\n";
    return text;
}

}  // namespace veilrun
