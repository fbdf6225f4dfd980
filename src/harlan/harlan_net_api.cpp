// The eight exported functions over the library's sessions, search and event callback. The
// library keeps nothing of a password beyond the login call, and writes nothing anywhere.
#include "harlan/harlan_net_api.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harlan/control_session.h"
#include "harlan/device_search.h"

namespace {

// NetLogin answers HARLAN_ERR_BUSY once this many sessions are registered.
constexpr size_t kMaxSessions = 64;

struct Library {
    std::mutex lock;
    bool initialised = false;
    HarlanEventCallback callback = nullptr;
    uint32_t message = 0;
    void* context = nullptr;
    // Shared, so a call that found a session keeps it alive after NetLogout or NetCleanup removes
    // it from the map.
    std::map<uint32_t, std::shared_ptr<harlan::ControlSession>> sessions;
    uint32_t lastHandle = 0;
    // Made once and kept across NetCleanup and NetInit; callers copy the pointer and call it
    // outside the lock.
    std::shared_ptr<harlan::DeviceSearch> search = std::make_shared<harlan::DeviceSearch>();
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

std::shared_ptr<harlan::ControlSession> FindSession(uint32_t handle, int& status)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    // Checked before the handle, so after NetCleanup every handle gives
    // HARLAN_ERR_NOT_INITIALISED.
    if (!library.initialised) {
        status = HARLAN_ERR_NOT_INITIALISED;
        return nullptr;
    }
    const auto found = library.sessions.find(handle);
    if (found == library.sessions.end()) {
        status = HARLAN_ERR_BAD_HANDLE;
        return nullptr;
    }
    status = HARLAN_OK;
    return found->second;
}

void EmitEvent(uint32_t handle, uint32_t eventCode, uint32_t status, uint32_t percent)
{
    Library& library = TheLibrary();
    HarlanEventCallback callback = nullptr;
    uint32_t message = 0;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(library.lock);
        callback = library.callback;
        message = library.message;
        context = library.context;
    }
    const uint32_t data[HARLAN_EVENT_DATA_COUNT] = {handle, status, percent, 0};
    if (callback != nullptr)
        callback(context, message, eventCode, data, HARLAN_EVENT_DATA_COUNT);
}

std::string TextOrEmpty(const char* text)
{
    // Null texts reach Login as empty strings.
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

extern "C" {

int32_t NetInit(HarlanEventCallback callback, uint32_t message, void* context, uint32_t, uint32_t, uint32_t)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    // A repeated NetInit replaces the callback and keeps the existing sessions.
    library.callback = callback;
    library.message = message;
    library.context = context;
    library.initialised = true;
    return HARLAN_OK;
}

int32_t NetCleanup(void)
{
    Library& library = TheLibrary();
    std::map<uint32_t, std::shared_ptr<harlan::ControlSession>> sessions;
    std::shared_ptr<harlan::DeviceSearch> search;
    {
        std::lock_guard<std::mutex> guard(library.lock);
        // The swap empties the library's map under the lock, and clearing initialised makes logins
        // and lookups fail from here on.
        sessions.swap(library.sessions);
        search = library.search;
        library.initialised = false;
    }
    // Outside the lock: the upgrade threads may be about to report an event.
    search->Stop();
    for (auto& entry : sessions)
        entry.second->Logout();
    std::lock_guard<std::mutex> guard(library.lock);
    // Cleared only after every Logout, so events sent while the sessions close still reach the
    // callback.
    library.callback = nullptr;
    library.context = nullptr;
    return HARLAN_OK;
}

int32_t NetLogin(const char* address, uint16_t port, const char* deviceName, const char* user, const char* password,
                 uint32_t sessionCounter, uint32_t* handle, uint32_t)
{
    if (address == nullptr || handle == nullptr)
        return HARLAN_ERR_BAD_ARGUMENT;
    Library& library = TheLibrary();
    {
        std::lock_guard<std::mutex> guard(library.lock);
        if (!library.initialised)
            return HARLAN_ERR_NOT_INITIALISED;
        if (library.sessions.size() >= kMaxSessions)
            return HARLAN_ERR_BUSY;
    }
    // The login runs without the lock, so a slow connection holds up no other call.
    auto session = std::make_shared<harlan::ControlSession>();
    const int status = session->Login(address, port, TextOrEmpty(deviceName), TextOrEmpty(user), TextOrEmpty(password),
                                      sessionCounter);
    if (status != HARLAN_OK)
        return status;
    std::lock_guard<std::mutex> guard(library.lock);
    // Rechecked because NetCleanup may have run during the login; the new session is then not
    // registered and is released here.
    if (!library.initialised)
        return HARLAN_ERR_NOT_INITIALISED;
    // Skips 0 and handles still in use, so after 4294967295 numbering starts again from 1.
    do {
        ++library.lastHandle;
    } while (library.lastHandle == 0 || library.sessions.count(library.lastHandle) != 0);
    library.sessions[library.lastHandle] = session;
    *handle = library.lastHandle;
    return HARLAN_OK;
}

int32_t NetLogout(uint32_t handle)
{
    Library& library = TheLibrary();
    std::shared_ptr<harlan::ControlSession> session;
    {
        std::lock_guard<std::mutex> guard(library.lock);
        const auto found = library.sessions.find(handle);
        if (found == library.sessions.end())
            return library.initialised ? HARLAN_ERR_BAD_HANDLE : HARLAN_ERR_NOT_INITIALISED;
        session = found->second;
        // Removed under the lock, so no later call can find it, then logged out outside the lock.
        library.sessions.erase(found);
    }
    session->Logout();
    return HARLAN_OK;
}

int32_t NetUpgrade(uint32_t handle, uint32_t kind, const char* path)
{
    int status = HARLAN_OK;
    const auto session = FindSession(handle, status);
    if (!session)
        return status;
    if (path == nullptr)
        return HARLAN_ERR_BAD_ARGUMENT;
    // The lambda holds only the handle, so events carry it even after the session has left the
    // map.
    return session->StartUpgrade(kind, path, [handle](uint32_t eventCode, uint32_t eventStatus, uint32_t percent) {
        EmitEvent(handle, eventCode, eventStatus, percent);
    });
}

int32_t NetGetConfig(uint32_t handle, uint32_t command, void* block, uint32_t size, uint32_t* returned)
{
    int status = HARLAN_OK;
    const auto session = FindSession(handle, status);
    return session ? session->GetConfig(command, block, size, returned) : status;
}

int32_t NetSetConfig(uint32_t handle, uint32_t command, const void* block, uint32_t size, uint32_t)
{
    int status = HARLAN_OK;
    const auto session = FindSession(handle, status);
    return session ? session->SetConfig(command, block, size) : status;
}

int32_t NetSearchDevices(uint32_t timeLimitMs, HarlanSearchCallback callback)
{
    Library& library = TheLibrary();
    std::shared_ptr<harlan::DeviceSearch> search;
    {
        std::lock_guard<std::mutex> guard(library.lock);
        if (!library.initialised)
            return HARLAN_ERR_NOT_INITIALISED;
        search = library.search;
    }
    // Start runs outside the library lock; its HARLAN_ERR_BUSY and argument checks are returned
    // unchanged.
    return search->Start(timeLimitMs, callback);
}

}  // extern "C"
