/*
 * Shows a warning over the window the first time a device's HTTPS key change is reported. The
 * constructor installs a listener on the settings device key store that posts each report to the
 * window thread. Show skips devices it has already warned about, keyed by DeviceKeyName.
 * StopListening, which the destructor also runs, clears the listener only once.
 */
#include "ui/main/key_change_warnings.h"

#include <QMessageBox>
#include <QPointer>

#include "app/app_state.h"
#include "app/device_key_store.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_thread.h"

KeyChangeWarnings::KeyChangeWarnings(QWidget& window) : QObject(&window), m_window(window)
{
    // The posted call holds a guarded pointer, so a report still queued when this object is
    // destroyed is dropped.
    QPointer<KeyChangeWarnings> self(this);
    // Transfers report from their own threads; the warning is shown on the window's.
    InstallSettingsDeviceKeyStore().SetChangeListener([self](const std::string& host, uint16_t port) {
        PostToWindowThread([self, host, port] {
            if (self)
                self->Show(host, port);
        });
    });
}

KeyChangeWarnings::~KeyChangeWarnings()
{
    StopListening();
}

void KeyChangeWarnings::StopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    InstallSettingsDeviceKeyStore().SetChangeListener({});
}

void KeyChangeWarnings::Show(const std::string& host, uint16_t port)
{
    // Every refused request would repeat it.
    const std::string device = DeviceKeyName(host, port);
    if (!m_listening || !m_shown.insert(device).second)
        return;
    const QString where = QStringLiteral("%1:%2").arg(QString::fromStdString(host)).arg(port);
    QString text = TavrinText("IDS_KEY_CHANGED_WARNING",
                              u"%s shows another HTTPS key than before, so the request was refused: another "
                              u"device may be answering in its place. If the device was given a new "
                              u"certificate on purpose, forget its old key with: tavrin-cli device-key forget %s");
    text.replace(QStringLiteral("%s"), where);
    QMessageBox::warning(&m_window, FromU16(ProductTitle()), text);
}
