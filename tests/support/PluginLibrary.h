// A plug-in library loaded the way a host loads it (dlopen / LoadLibrary, never linked), with
// typed helpers around plugMain.
#pragma once

#include "ffgl/FFGL.h"
#include "platform/Library.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace testing_support {

// Keeps the library loaded for as long as the object lives. The two function pointers lead into
// it, so no call and no pointer obtained from the plug-in's code may be used after the object is
// gone.
class PluginLibrary {
public:
    using PlugMain = FFMixed (*)(uint32_t, FFMixed, void*);
    using SetLog = void (*)(FFLogCallback);

    explicit PluginLibrary(const std::string& path)
    {
        std::string error;
        library_ = platform::Library::open(path, &error);
        if (!library_)
            throw std::runtime_error("cannot load " + path + ": " + error);
        plugMain_ = reinterpret_cast<PlugMain>(library_->symbol("plugMain"));
        setLog_ = reinterpret_cast<SetLog>(library_->symbol("SetLogCallback"));
        // Both exports are required, so the methods below call them without a null check. Throwing
        // here still releases library_, as it is already a complete member.
        if (!plugMain_ || !setLog_)
            throw std::runtime_error(path + " lacks the FFGL exports");
    }

    FFMixed call(uint32_t code, FFMixed input, void* instance = nullptr) const { return plugMain_(code, input, instance); }
    uint32_t callNumber(uint32_t code, uint32_t value, void* instance = nullptr) const
    {
        return call(code, number(value), instance).UIntValue;
    }
    uint32_t callPointer(uint32_t code, const void* record, void* instance = nullptr) const
    {
        return call(code, pointer(record), instance).UIntValue;
    }
    void* pointerAnswer(uint32_t code, uint32_t value, void* instance = nullptr) const
    {
        return call(code, number(value), instance).PointerValue;
    }
    void setLogCallback(FFLogCallback callback) const { setLog_(callback); }

    static FFMixed number(uint32_t value)
    {
        FFMixed m;
        // UIntValue covers only 32 bits of the union; clearing the pointer first keeps the upper
        // half of a 64-bit value from being passed on undefined.
        m.PointerValue = nullptr;
        m.UIntValue = value;
        return m;
    }
    static FFMixed pointer(const void* p)
    {
        FFMixed m;
        m.PointerValue = const_cast<void*>(p);
        return m;
    }
    // Floats travel through plugMain as their bit pattern in a 32-bit number, not converted: 1.0f
    // is 0x3F800000. bitsOf is the way back.
    static float asFloat(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    static uint32_t bitsOf(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }

private:
    std::unique_ptr<platform::Library> library_;
    PlugMain plugMain_ = nullptr;
    SetLog setLog_ = nullptr;
};

}  // namespace testing_support
