// The main window's warning when a device shows another HTTPS key than the one pinned at its
// first contact: the request was refused, and the user learns why and what to do about it.

#include <QMessageBox>
#include <QPointer>

#include "app/app_state.h"
#include "app/device_key_store.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_thread.h"

void CTavrinDlg::ListenForKeyChanges()
{
    QPointer<CTavrinDlg> window(this);
    InstallSettingsDeviceKeyStore().SetChangeListener([window](const std::string& host, uint16_t port) {
        PostToWindowThread([window, host, port] {
            if (window)
                window->ShowKeyChangeWarning(host, port);
        });
    });
}

void CTavrinDlg::StopListeningForKeyChanges()
{
    InstallSettingsDeviceKeyStore().SetChangeListener({});
}

void CTavrinDlg::ShowKeyChangeWarning(const std::string& host, uint16_t port)
{
    // Once per device while the window is open: every refused request would repeat it.
    const std::string device = DeviceKeyName(host, port);
    if (m_shutDown || !m_keyChangesShown.insert(device).second)
        return;
    const QString where = QStringLiteral("%1:%2").arg(QString::fromStdString(host)).arg(port);
    QString text = TavrinText("IDS_KEY_CHANGED_WARNING",
                              u"%s shows another HTTPS key than before, so the request was refused: another "
                              u"device may be answering in its place. If the device was given a new "
                              u"certificate on purpose, forget its old key with: tavrin-cli device-key forget %s");
    text.replace(QStringLiteral("%s"), where);
    QMessageBox::warning(this, FromU16(ProductTitle()), text);
}
