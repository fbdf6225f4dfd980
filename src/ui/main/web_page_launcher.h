#pragma once
// A double click on a row opens the device's web page: in the browser the settings choose (the
// browser-restricted edition always uses Chrome), else in the desktop's default browser.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "discovery/store/device_record.h"

class DeviceListController;

// The HTTP port the device's ONVIF service names, asked at port; none when it does not answer.
std::optional<uint16_t> AskOnvifHttpPort(const DeviceRecord& record, uint16_t port);

class WebPageLauncher {
public:
    // rows outlive the launcher; tell shows the user a message.
    WebPageLauncher(const DeviceListController& rows, bool chromeEdition, std::function<void(const QString&)> tell);

    // Waits on the window's thread while a device is asked for its web port.
    void OpenWebPage(int row) const;

private:
    const DeviceListController& m_rows;
    const bool m_chromeEdition;
    const std::function<void(const QString&)> m_tell;
};
