/*
 * Binds the library's eight functions by name with dlsym into BoundHarlanApi. LoadHarlanNetApi
 * opens folder plus kHarlanLibraryName with every symbol resolved at load; when that fails it
 * records dlerror's text in missing but still returns an api, whose every call then answers
 * kStatusLibraryMissing. Each symbol that cannot be found is added to missing by name, and only
 * that call answers kMissing while the others work. Bind finds names by their index in
 * kHarlanFunctions, so the table's order has to match the indices in the constructor.
 */
#include "tool/harlan_binding.h"

#include <dlfcn.h>

// The constructor binds by position, 0 to 7; reordering these entries would give a pointer a
// symbol of another type.
const HarlanFunctionName kHarlanFunctions[8] = {
    {1, "NetInit"},    {2, "NetCleanup"},   {4, "NetLogin"},     {5, "NetLogout"},
    {7, "NetUpgrade"}, {8, "NetGetConfig"}, {9, "NetSetConfig"}, {38, "NetSearchDevices"},
};

namespace {

using InitFn = decltype(&NetInit);
using CleanupFn = decltype(&NetCleanup);
using LoginFn = decltype(&NetLogin);
using LogoutFn = decltype(&NetLogout);
using UpgradeFn = decltype(&NetUpgrade);
using GetConfigFn = decltype(&NetGetConfig);
using SetConfigFn = decltype(&NetSetConfig);
using SearchFn = decltype(&NetSearchDevices);

// Cast once so the tool's status shares the return type of the library's codes.
constexpr int32_t kMissing = static_cast<int32_t>(kStatusLibraryMissing);

// The library stays loaded for the life of the process: its threads may outlive a binding.
class BoundHarlanApi final : public HarlanApi {
public:
    // With a null library every pointer stays null and nothing is added to missing; the load
    // failure was already recorded there.
    BoundHarlanApi(void* library, std::vector<std::string>& missing)
    {
        Bind(library, 0, m_init, missing);
        Bind(library, 1, m_cleanup, missing);
        Bind(library, 2, m_login, missing);
        Bind(library, 3, m_logout, missing);
        Bind(library, 4, m_upgrade, missing);
        Bind(library, 5, m_getConfig, missing);
        Bind(library, 6, m_setConfig, missing);
        Bind(library, 7, m_search, missing);
    }

    int32_t Init(HarlanEventCallback callback, uint32_t message, void* context) override
    {
        // The library's entry takes three more arguments than the interface offers; each is passed
        // as 0, as the extra last argument of Login and SetConfig is below.
        return m_init ? m_init(callback, message, context, 0, 0, 0) : kMissing;
    }
    int32_t Cleanup() override { return m_cleanup ? m_cleanup() : kMissing; }
    int32_t Login(const char* address, uint16_t port, const char* deviceName, const char* user, const char* password,
                  uint32_t sessionCounter, uint32_t* handle) override
    {
        return m_login ? m_login(address, port, deviceName, user, password, sessionCounter, handle, 0) : kMissing;
    }
    int32_t Logout(uint32_t handle) override { return m_logout ? m_logout(handle) : kMissing; }
    int32_t Upgrade(uint32_t handle, uint32_t kind, const char* path) override
    {
        return m_upgrade ? m_upgrade(handle, kind, path) : kMissing;
    }
    int32_t GetConfig(uint32_t handle, uint32_t command, void* block, uint32_t size, uint32_t* returned) override
    {
        return m_getConfig ? m_getConfig(handle, command, block, size, returned) : kMissing;
    }
    int32_t SetConfig(uint32_t handle, uint32_t command, const void* block, uint32_t size) override
    {
        return m_setConfig ? m_setConfig(handle, command, block, size, 0) : kMissing;
    }
    int32_t SearchDevices(uint32_t timeLimitMs, HarlanSearchCallback callback) override
    {
        return m_search ? m_search(timeLimitMs, callback) : kMissing;
    }

private:
    // dlsym's void pointer is cast to the exact function type that decltype took from the
    // declaration.
    template <typename Fn> static void Bind(void* library, size_t index, Fn& out, std::vector<std::string>& missing)
    {
        const char* name = kHarlanFunctions[index].name;
        out = library != nullptr ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
        if (library != nullptr && out == nullptr)
            missing.push_back(name);
    }

    InitFn m_init = nullptr;
    CleanupFn m_cleanup = nullptr;
    LoginFn m_login = nullptr;
    LogoutFn m_logout = nullptr;
    UpgradeFn m_upgrade = nullptr;
    GetConfigFn m_getConfig = nullptr;
    SetConfigFn m_setConfig = nullptr;
    SearchFn m_search = nullptr;
};

}  // namespace

HarlanLoad LoadHarlanNetApi(const std::string& folder)
{
    HarlanLoad load;
    // folder is prepended as it is, so it must end with '/' or be empty.
    void* library = dlopen((folder + kHarlanLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror's text says why loading failed; the bare library name stands in when it has
        // none.
        const char* error = dlerror();
        load.missing.push_back(error != nullptr ? error : kHarlanLibraryName);
    }
    // An api object is made even when loading failed, so callers always have one to call.
    load.api = std::make_unique<BoundHarlanApi>(library, load.missing);
    return load;
}
