/*
 * Opens a device's web page. The row's record gives the address. BrowserWebPort picks the port and
 * may call AskOnvifHttpPort, which asks the device over ONVIF on the window thread. The core's
 * browser rules and the stored browser settings give the URL and the program candidates. The URL
 * then goes either to the desktop's default handler or to the first candidate program that can be
 * found, and a failed start is reported through the tell callback.
 */
#include "ui/main/web_page_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <string>
#include <vector>

#include "app/settings_store.h"
#include "comm/onvif_socket.h"
#include "discovery/store/device_row_text.h"
#include "features/browser_launch.h"
#include "ui/main/device_list_controller.h"
#include "ui/main/ui_text.h"

namespace {

// The first candidate that names an executable program, by path or on the PATH.
QString FindProgram(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates) {
        const QString name = QString::fromStdString(candidate);
        // A candidate that contains a slash is a path and is used only if that file is executable;
        // a bare name is searched for on the PATH.
        if (name.contains(QLatin1Char('/'))) {
            if (QFileInfo(name).isExecutable())
                return name;
            continue;
        }
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    // An empty result means no candidate was found, and the caller treats that as a failed start.
    return {};
}

}  // namespace

std::optional<uint16_t> AskOnvifHttpPort(const DeviceRecord& record, uint16_t port)
{
    OnvifTarget target;
    target.host = AddressText(record);
    target.httpPort = port;
    // Both ports are set to the one being asked, so the ONVIF request goes to that port.
    target.onvifPort = port;
    COnvifSocket socket;
    // A port outside 1 to 65535 counts as no answer, so the cast below cannot truncate.
    if (!socket.GetNetworkProtocols(&target) || socket.HttpPort() <= 0 || socket.HttpPort() > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(socket.HttpPort());
}

WebPageLauncher::WebPageLauncher(const DeviceListController& rows, bool chromeEdition,
                                 std::function<void(const QString&)> tell)
    : m_rows(rows), m_chromeEdition(chromeEdition), m_tell(std::move(tell))
{
}

void WebPageLauncher::OpenWebPage(int row) const
{
    const auto record = m_rows.RecordOfRow(row);
    // A row with no record does nothing and shows no message.
    if (!record)
        return;
    const uint16_t port = BrowserWebPort(*record, &AskOnvifHttpPort);
    const std::string url = BrowserUrl(*record, port);
    const BrowserLaunch launch =
        ChooseBrowser(static_cast<int>(static_cast<int32_t>(ReadSetting(settings::kBrowserId))),
                      FromU16(ReadSetting(settings::kBrowser)).toStdString(), m_chromeEdition, url);
    bool started = false;
    // With no program candidates, the URL goes to the desktop's default browser.
    if (launch.programCandidates.empty()) {
        started = QDesktopServices::openUrl(QUrl(QString::fromStdString(launch.url)));
    } else {
        const QString program = FindProgram(launch.programCandidates);
        // startDetached lets the browser outlive this process without waiting for it.
        started = !program.isEmpty() && QProcess::startDetached(program, {QString::fromStdString(launch.url)});
    }
    // Without a browser the double click would seem to do nothing at all.
    if (!started && m_tell)
        m_tell(TavrinText("IDS_NO_BROWSER",
                          u"No web browser could be started. Choose an installed browser, or the path of a browser "
                          u"program, in Other Functions > Browser Setting."));
}
