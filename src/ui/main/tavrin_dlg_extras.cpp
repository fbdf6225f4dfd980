// The main window's smaller functions: CSV export, the device's web page on a double click, the
// About box and the Other Functions dialog.

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "app/app_state.h"
#include "app/settings_store.h"
#include "comm/device_http.h"
#include "comm/onvif_socket.h"
#include "discovery/store/device_row_text.h"
#include "features/browser_launch.h"
#include "features/csv_export.h"
#include "features/panel_ids.h"
#include "platform/file_store.h"
#include "ui/batch/set_user_param.h"
#include "ui/main/about_dlg.h"
#include "ui/main/other_func_dlg.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/ui_text.h"

namespace {

// Calls cell once for each column below kDeviceColumnCount, in order; columns past that count are
// not exported.
CsvLine CsvLineOf(const std::function<QString(int)>& cell)
{
    CsvLine line;
    for (int column = 0; column < kDeviceColumnCount; ++column)
        line[static_cast<size_t>(column)] = ToU16(cell(column));
    return line;
}

}  // namespace

std::optional<uint16_t> CTavrinDlg::AskOnvifHttpPort(const DeviceRecord& record, uint16_t port)
{
    // The same port goes in as both the HTTP and the ONVIF port of the target.
    OnvifTarget target;
    target.host = AddressText(record);
    target.httpPort = port;
    target.onvifPort = port;
    COnvifSocket socket;
    // Fails on a failed query or a port outside 1 to 65535, e.g. 0 or 70000 give nullopt.
    if (!socket.GetNetworkProtocols(&target) || socket.HttpPort() <= 0 || socket.HttpPort() > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(socket.HttpPort());
}

namespace {

// The first candidate that names an executable program, by path or on the PATH.
QString FindProgram(const std::vector<std::string>& candidates)
{
    // Candidates are tried in order: a name with a slash is a path that must be executable, any
    // other is searched on the PATH; none found gives an empty string.
    for (const std::string& candidate : candidates) {
        const QString name = QString::fromStdString(candidate);
        if (name.contains(QLatin1Char('/'))) {
            if (QFileInfo(name).isExecutable())
                return name;
            continue;
        }
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

}  // namespace

void CTavrinDlg::OnExportCommand()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {TavrinText("IDS_CSV_FILES", u"CSV Files (*.csv)"), TavrinText("IDS_ALL_FILES", u"All Files (*.*)")});
    // A name typed without an extension gets ".csv", as the filter promises.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QString::fromLatin1(kCsvDefaultFileName));
    // A cancelled dialog or an empty selection returns without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (!ExportCsvTo(path)) {
        // Nothing may be lost without a word: the user learns the file was not written.
        QMessageBox::warning(
            this, FromU16(ProductTitle()),
            TavrinText("IDS_FILE_NOT_WRITTEN", u"%s could not be written.").replace(QStringLiteral("%s"), path));
    }
}

bool CTavrinDlg::ExportCsvTo(const QString& path)
{
    // Headings and then every row in the list's current row order, through the same column count.
    const CsvLine headings = CsvLineOf([this](int column) { return m_list->HeadingText(column); });
    std::vector<CsvLine> rows;
    const int rowCount = m_list->rowCount();
    rows.reserve(static_cast<size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row)
        rows.push_back(CsvLineOf([this, row](int column) { return m_list->CellText(row, column); }));
    // A false result reaches OnExportCommand, which warns the user.
    return ReplaceFileAtomically(path.toStdString(), CsvExportBytes(headings, rows));
}

void CTavrinDlg::OnRowDoubleClicked(int row)
{
    if (Blocked())
        return;
    BlockingStep step(*this);
    // The row's user data is an index into the store; a row without one, or with an index past the
    // store's end, opens nothing.
    const auto index = m_list->GetUserData(row);
    if (!index || *index >= m_store.size())
        return;
    // A copy, kept while BrowserWebPort may query the device.
    const DeviceRecord record = m_store.entries()[*index];
    const uint16_t port = BrowserWebPort(record, &AskOnvifHttpPort);
    const std::string url = BrowserUrl(record, port);
    // The stored id is read back as a signed 32-bit value before it is passed on.
    const BrowserLaunch launch =
        ChooseBrowser(static_cast<int>(static_cast<int32_t>(ReadSetting(settings::kBrowserId))),
                      FromU16(ReadSetting(settings::kBrowser)).toStdString(), m_chromeEdition, url);
    // With no program to run, the URL goes to the desktop's default handler.
    if (launch.programCandidates.empty()) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(launch.url)));
        return;
    }
    // A browser that is not installed opens nothing, as a program that cannot be started does.
    const QString program = FindProgram(launch.programCandidates);
    if (!program.isEmpty())
        QProcess::startDetached(program, {QString::fromStdString(launch.url)});
}

void CTavrinDlg::OnAboutCommand()
{
    CAboutDlg about(this);
    about.exec();
}

void CTavrinDlg::OnOtherClicked()
{
    COtherFuncDlg::Actions actions;
    actions.browserAllowed = !m_chromeEdition;
    actions.osdAllowed = m_selectedIsToolDevice;
    actions.osdSwitch = [this] { OpenOsdSwitch(); };
    actions.clearList = [this] {
        if (!Blocked())
            ClearList();
    };
    // The records are taken when the dialog opens; with none selected the action returns false and
    // opens nothing.
    actions.setUserAccount = [this, devices = HandOverSelected(true)](QWidget* parent) {
        if (devices.empty())
            return false;
        SetUserParam setUser(devices, Edit(PanelId::kUserName)->text(), Edit(PanelId::kPassword)->text(),
                             SystemDeviceHttp(), m_clock, parent);
        setUser.exec();
        return true;
    };
    COtherFuncDlg dialog(actions, this);
    dialog.exec();
}
