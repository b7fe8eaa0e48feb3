// What the host hands a plug-in to process: its picture on every input the plug-in needs (one for
// an effect), none for a source, in the process record with the host's framebuffer.
#pragma once

#include "host/core/GlTarget.h"
#include "host/core/Plugin.h"

#include <memory>
#include <vector>

namespace host {

class ProcessInputs {
public:
    // Needs a current context; picture is not used for a source.
    ProcessInputs(const PluginRecord& record, const Image& picture);
    ProcessInputs(const ProcessInputs&) = delete;
    ProcessInputs& operator=(const ProcessInputs&) = delete;

    // The process record for a frame drawn into framebuffer.
    abi::Process* record(uint32_t framebuffer)
    {
        record_.hostFbo = framebuffer;
        return &record_;
    }
    // The next picture, of the same size (a clip's next frame); nothing for a source.
    void update(const Image& picture)
    {
        if (texture_)
            texture_->update(picture);
    }

private:
    std::unique_ptr<InputTexture> texture_;
    std::vector<abi::Texture*> inputs_;
    abi::Process record_{};
};

}  // namespace host
