/*
 * Keeps the shared prototype and the owning map of live instances behind one mutex. A handle
 * serves purely as a map key, so a stale one is looked up without being dereferenced. Instances
 * enter through addInstance and leave through takeInstance, which hands ownership back to the
 * caller.
 */
#include "ffgl/Instances.h"

#include "ffgl/PluginInfo.h"

#include <mutex>
#include <unordered_map>

namespace ffgl {
namespace {

std::mutex g_mutex;  // guards both below
std::shared_ptr<CFFGLPlugin> g_prototype;
std::unordered_map<const void*, std::unique_ptr<CFFGLPlugin>> g_live;

}  // namespace

std::unique_ptr<CFFGLPlugin> createInstance()
{
    const PluginInfo* info = registeredPlugin();
    if (!info || !info->factory())
        return nullptr;
    CFFGLPlugin* raw = nullptr;
    if (info->factory()(&raw) != FF_SUCCESS)
        return nullptr;
    return std::unique_ptr<CFFGLPlugin>(raw);
}

std::shared_ptr<CFFGLPlugin> prototype()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A failed creation leaves this null, so the next call tries again; the factory runs with
    // g_mutex held and must not call back into functions that lock it.
    if (!g_prototype)
        g_prototype = createInstance();
    return g_prototype;
}

void destroyPrototype()
{
    std::shared_ptr<CFFGLPlugin> last;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        last.swap(g_prototype);
    }
    // Destroyed here, outside the lock, unless a query still holds it.
}

CFFGLPlugin* addInstance(std::unique_ptr<CFFGLPlugin> instance)
{
    CFFGLPlugin* handle = instance.get();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.emplace(handle, std::move(instance));
    return handle;
}

CFFGLPlugin* liveInstance(const void* handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_live.find(handle);
    return found == g_live.end() ? nullptr : found->second.get();
}

std::unique_ptr<CFFGLPlugin> takeInstance(const void* handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_live.find(handle);
    if (found == g_live.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the instance under the lock.
    std::unique_ptr<CFFGLPlugin> instance = std::move(found->second);
    g_live.erase(found);
    return instance;
}

}  // namespace ffgl
