#include "ui/app/tavrin_app.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/device_key_store.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/window_file_names.h"
#include "app/window_message_codes.h"
#include "app/window_message_send.h"
#include "platform/instance_lock.h"
#include "qtmsg/window_message_listener.h"
#include "ui/app/list_font.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/text_direction.h"

namespace {

constexpr int kNoDisplayExit = 2;
constexpr std::string_view kNoDisplayMessage =
    "tavrin: no display: set DISPLAY or WAYLAND_DISPLAY, or run it in the lab with tools/lab gui\n";
// Qt's own class name for message boxes, whose font is the system's message font.
constexpr const char* kMessageBoxClass = "QMessageBox";

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Without any of these, creating the application would abort the process.
bool HasDisplay()
{
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

}  // namespace

CTavrinApp::CTavrinApp()
{
    RunStaticConstruction();
}

CTavrinApp::~CTavrinApp() = default;

int CTavrinApp::InitInstance(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::cerr << kNoDisplayMessage;
        return kNoDisplayExit;
    }
    // Taken before Qt removes the options it understands: the caller id is read from the whole
    // command line.
    const std::string commandLine = CallerCommandLine(argc, argv);
    QApplication application(argc, argv);
    if (!TakeInstanceLock()) {
        return 0;
    }
    MakeListFont();
    InitLanguage();
    ApplyLanguageDirection();
    InitCallerId(commandLine);
    // Devices' HTTPS keys are pinned at first contact; a request to one that shows another key
    // fails with an outcome the window shows (its store also takes a listener for a warning).
    InstallSettingsDeviceKeyStore();
    RunMainDialog();
    Release();
    return 0;
}

bool CTavrinApp::TakeInstanceLock()
{
    const std::u16string& title = ProductTitle();
    m_instanceLock = std::make_unique<InstanceLock>(InstanceLockPath(title));
    const InstanceLockStatus status = m_instanceLock->Acquire();
    if (status == InstanceLockStatus::HeldByOther) {
        // Whether the other window hears it or not, this process ends without a window.
        SendWindowMessage(title, kRaiseWindowMessage, {}, title);
        m_instanceLock.reset();
        return false;
    }
    if (status == InstanceLockStatus::Failed) {
        std::cerr << "tavrin: no private runtime folder: a second start will not be noticed\n";
    }
    return true;
}

void CTavrinApp::MakeListFont()
{
    SetListFont(GrownFont(QApplication::font(kMessageBoxClass), ReadSetting(settings::kFontSizeChange)));
}

void CTavrinApp::RunMainDialog()
{
    CTavrinDlg dialog;
    StartListener(dialog);
    dialog.exec();
}

void CTavrinApp::StartListener(CTavrinDlg& dialog)
{
    m_listener = std::make_unique<WindowMessageListener>();
    if (!m_listener->Start(ProductTitle())) {
        std::cerr << "tavrin: another window has this title or there is no private runtime folder: "
                     "the window takes no messages from other programs\n";
        return;
    }
    QObject::connect(m_listener.get(), &WindowMessageListener::closeRequested, &dialog, &CTavrinDlg::OnCloseRequest,
                     Qt::QueuedConnection);
    QObject::connect(m_listener.get(), &WindowMessageListener::raiseRequested, &dialog, &CTavrinDlg::RaiseToFront,
                     Qt::QueuedConnection);
    QObject::connect(m_listener.get(), &WindowMessageListener::closeWindowRequested, &dialog, &QDialog::reject,
                     Qt::QueuedConnection);
    QObject::connect(m_listener.get(), &WindowMessageListener::messageReceived, &dialog, &CTavrinDlg::OnWindowMessage,
                     Qt::QueuedConnection);
}

void CTavrinApp::Release()
{
    DestroyTextTable();
    if (m_listener) {
        m_listener->Stop();
        m_listener.reset();
    }
    m_instanceLock.reset();
    SetListFont(std::nullopt);
}
