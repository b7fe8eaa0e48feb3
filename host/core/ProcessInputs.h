// What the host hands a plug-in to process: its picture on every input the plug-in needs (one for
// an effect), none for a source, two for a mixer (input 0 below, input 1 the layer, each a texture
// of its own size), in the process record with the host's framebuffer.
#pragma once

#include "host/core/GlTarget.h"
#include "host/core/Plugin.h"

#include <memory>
#include <vector>

namespace host {

class ProcessInputs {
public:
    // Needs a current context; picture is not used for a source, second only for a mixer (input 1;
    // input 0's picture again when it is empty).
    ProcessInputs(const PluginRecord& record, const Image& picture, const Image& second = Image());
    ProcessInputs(const ProcessInputs&) = delete;
    ProcessInputs& operator=(const ProcessInputs&) = delete;

    // The process record for a frame drawn into framebuffer.
    abi::Process* record(uint32_t framebuffer)
    {
        record_.hostFbo = framebuffer;
        return &record_;
    }
    // The next picture of an input, of the same size as its first (a clip's next frame); nothing
    // for an input the plug-in does not take.
    void update(const Image& picture, size_t input = 0)
    {
        if (input < textures_.size())
            textures_[input]->update(picture);
    }

private:
    std::vector<std::unique_ptr<InputTexture>> textures_;
    std::vector<abi::Texture*> inputs_;
    abi::Process record_{};
};

}  // namespace host
