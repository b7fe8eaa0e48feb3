#include "host/core/ProcessInputs.h"

#include <algorithm>

namespace host {

ProcessInputs::ProcessInputs(const PluginRecord& record, const Image& picture, const Image& second)
{
    if (record.maxInputs > 0) {
        textures_.push_back(std::make_unique<InputTexture>(picture));
        if (record.isMixer())
            textures_.push_back(std::make_unique<InputTexture>(second.width > 0 ? second : picture));
        // An effect that asks for more inputs than it names gets its one picture on each.
        const uint32_t count = std::max(uint32_t(textures_.size()), std::min(record.minInputs, record.maxInputs));
        for (uint32_t i = 0; i < count; ++i)
            inputs_.push_back(textures_[std::min<size_t>(i, textures_.size() - 1)]->record());
    }
    record_.inputCount = uint32_t(inputs_.size());
    record_.inputs = inputs_.empty() ? nullptr : inputs_.data();
}

}  // namespace host
