#include "host/core/ProcessInputs.h"

#include <algorithm>

namespace host {

ProcessInputs::ProcessInputs(const PluginRecord& record, const Image& picture)
{
    if (record.maxInputs > 0) {
        texture_ = std::make_unique<InputTexture>(picture);
        inputs_.assign(std::clamp<uint32_t>(record.minInputs, 1, record.maxInputs), texture_->record());
    }
    record_.inputCount = uint32_t(inputs_.size());
    record_.inputs = inputs_.empty() ? nullptr : inputs_.data();
}

}  // namespace host
