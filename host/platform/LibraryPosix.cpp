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
    // dlopen takes a name without a slash for a library to search for (zv.so in the system's
    // folders); a user's zv.so is the file in the current folder.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
