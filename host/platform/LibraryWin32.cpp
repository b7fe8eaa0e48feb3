// Library backend for Windows: LoadLibraryEx on the full path, so that a plug-in's own dependencies
// are looked for next to it, as VJ hosts do; GetProcAddress for the exports.
#include "platform/Library.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

class Win32Library final : public Library {
public:
    explicit Win32Library(HMODULE module) : module_(module) {}
    ~Win32Library() override { FreeLibrary(module_); }
    void* symbol(const char* name) const override
    {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }

private:
    HMODULE module_;
};

std::wstring widen(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    return std::wstring(wide.data());
}

// The system's text for an error code, on one line, with its "%1" naming the file.
std::string describe(DWORD code, const std::string& path)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : std::string("LoadLibrary failed");
    if (text)
        LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    for (size_t at = result.find("%1"); at != std::string::npos; at = result.find("%1", at + path.size()))
        result.replace(at, 2, path);
    return result + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::unique_ptr<Library> Library::open(const std::string& path, std::string* error)
{
    const std::wstring wide = widen(path);
    wchar_t full[MAX_PATH * 4];
    const DWORD fullLength = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
    if (fullLength == 0 || fullLength >= MAX_PATH * 4) {
        if (error)
            *error = path + ": not a usable path";
        return nullptr;
    }
    // No "missing DLL" dialog boxes: the caller reports the failure.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE module = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    if (!module) {
        if (error) {
            const std::string message = describe(code, path);
            *error = message.find(path) == std::string::npos ? path + ": " + message : message;
        }
        return nullptr;
    }
    return std::make_unique<Win32Library>(module);
}

}  // namespace platform
