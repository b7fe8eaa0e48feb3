// The mixer's host parameter table, in host order ("Mix" first: hosts drive the first parameter
// from a layer's fader and their transitions; "Wipe"; then the effect's groups that make sense for
// one pass: no buttons, speeds or tempo, the host times a mixer), and the CPU half of its frame.
#include "veilrun/Veilrun.h"

#include "veilrun/VeilrunMix.h"

#include <algorithm>

namespace veilrun {

void Veilrun::declareMixParameters()
{
    setGroup("");
    mixHost = addFloat("Mix", 0.0f, 0.0f, 1.0f);
    wipeHost = addOption("Wipe", kKindNames, kKinds, Right);
    declareSpread();
    declareShapeLookAndColors();
    setGroup("");

    // The frames read the shared parameters through a store of their own: the host's values, then
    // a 0 for every logical parameter the mixer does not declare.
    const int32_t absent = int32_t(values.size());
    mixStore.assign(values.size() + 1, 0.0f);
    for (size_t p = 0; p < paramIndex.size(); ++p)
        mixStoreIndex[p] = paramIndex[p] == kNotDeclared ? absent : paramIndex[p];
}

ParamValues Veilrun::mixParams()
{
    std::copy(values.begin(), values.end(), mixStore.begin());
    return ParamValues{mixStore.data(), mixStoreIndex.data()};
}

Uniforms Veilrun::prepareMixFrame(const float (&maxUV0)[2], const float (&maxUV1)[2], bool bothInputs)
{
    // The spread animation runs on the plug-in's clock as the effect's; no pass is ever started.
    SchedulerInput input;
    input.now = advancePassClock();
    input.spreadMotion = value(Param::SpreadMotion);
    schedule.lastFrameTime = lastFrameTime;
    MixInput in;
    in.timing = scheduleStep(schedule, input);
    lastFrameTime = schedule.lastFrameTime;

    in.mix = values[size_t(mixHost)];
    in.bothInputs = bothInputs;
    in.kind = nearest(values[size_t(wipeHost)]);
    in.width = viewport().width;
    in.height = viewport().height;
    std::copy(maxUV0, maxUV0 + 2, in.maxUV0);
    std::copy(maxUV1, maxUV1 + 2, in.maxUV1);
    return mixUniforms(mixParams(), in, &uniformsCache);
}

}  // namespace veilrun
