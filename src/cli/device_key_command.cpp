/*
 * Implements the device-key command and the warning any command prints when a device's pinned
 * HTTPS key changes. InstallDeviceKeyWarnings installs the settings-backed key store and attaches
 * a listener that warns once per endpoint. The forget subcommand parses HOST[:PORT] and removes
 * that endpoint's pin from the settings file.
 */
#include "cli/device_key_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>

#include "app/device_key_store.h"
#include "cli/onvif_command.h"
#include "comm/outcome.h"

namespace {

constexpr uint16_t kDefaultHttpsPort = 443;

}  // namespace

void InstallDeviceKeyWarnings(std::ostream& err)
{
    SettingsDeviceKeyStore& store = InstallSettingsDeviceKeyStore();
    // The set and the mutex are shared_ptrs so the listener's copies keep them alive as long as
    // the store holds it.
    auto warned = std::make_shared<std::set<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    // err is captured by reference and must outlive every use of the store.
    store.SetChangeListener([&err, warned, lock](const std::string& host, uint16_t port) {
        const std::string endpoint = EndpointText(host, port);
        // The lock guards the set and the write to err in case the listener is called from several
        // jobs at once.
        std::lock_guard<std::mutex> guard(*lock);
        // A second change at the same host:port is silent, so each endpoint is warned about once
        // per run.
        if (!warned->insert(endpoint).second)
            return;
        err << "tavrin-cli: WARNING: " << endpoint
            << " showed another HTTPS key than at its first contact, so nothing was sent to it. Another device "
               "may be answering in its place. If the device was given a new certificate on purpose, run: "
               "tavrin-cli device-key forget "
            << endpoint << '\n';
    });
}

int RunForgetDeviceKey(const std::string& device, std::ostream& err)
{
    std::string error;
    const auto target = ParseHostAndPort(device, kDefaultHttpsPort, error);
    if (!target) {
        err << "tavrin-cli device-key forget: " << error << '\n';
        return 2;
    }
    if (!ForgetDeviceKey(target->host, target->port)) {
        err << "tavrin-cli device-key forget: the settings file could not be written\n";
        return 1;
    }
    return 0;
}

void AddDeviceKeyCommand(CLI::App& app, int& exitCode)
{
    CLI::App* command =
        app.add_subcommand("device-key", "The HTTPS keys of devices, pinned at the first HTTPS contact.");
    // device-key alone, without forget, is a usage error.
    command->require_subcommand(1);
    auto device = std::make_shared<std::string>();
    CLI::App* forget = command->add_subcommand(
        "forget", "Forget a device's pinned key; the next HTTPS contact pins the key it shows then.");
    forget->add_option("device", *device, "HOST[:PORT] (PORT defaults to 443)")->required();
    forget->callback([device, &exitCode] { exitCode = RunForgetDeviceKey(*device, std::cerr); });
}
