#include "platform/Library.h"

#include "platform/ElfCheck.h"

#include <dlfcn.h>

namespace platform {
namespace {

class PosixLibrary final : public Library {
public:
    explicit PosixLibrary(void* handle) : handle_(handle) {}
    ~PosixLibrary() override { dlclose(handle_); }
    void* symbol(const char* name) const override { return dlsym(handle_, name); }

private:
    void* handle_;
};

}  // namespace

std::unique_ptr<Library> Library::open(const std::string& path, std::string* error)
{
    const std::string problem = elfProblem(path);
    if (!problem.empty()) {
        if (error)
            *error = problem;
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* reason = dlerror();
            *error = reason ? reason : "dlopen failed";
        }
        return nullptr;
    }
    return std::make_unique<PosixLibrary>(handle);
}

}  // namespace platform
