// Loading a plug-in library and finding its exports: dlopen on Linux, LoadLibrary on Windows.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Library {
public:
    virtual ~Library() = default;
    // The address of an exported symbol, or null.
    virtual void* symbol(const char* name) const = 0;

    // The loaded library, or null with the loader's reason in *error.
    static std::unique_ptr<Library> open(const std::string& path, std::string* error);
};

}  // namespace platform
