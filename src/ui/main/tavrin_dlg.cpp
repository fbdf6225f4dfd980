#include "ui/main/tavrin_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "app/app_lifetime.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "comm/live_marker.h"
#include "features/panel_ids.h"
#include "platform/clock.h"
#include "ui/app/list_font.h"
#include "ui/main/device_drag.h"
#include "ui/main/scan_controller.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_pump.h"

namespace {

namespace P = PanelId;

constexpr int kCloseWaitMs = 1000;
constexpr int kAboutCommand = 32771;
constexpr int kExportCommand = 32772;

// A control's text at start-up: section, key and English default.
struct ControlText {
    int id;
    std::string_view section;
    std::string_view key;
    std::u16string_view englishDefault;
};

// Controls whose text is the window's own and never looked up.
struct FixedText {
    int id;
    const char* text;
};

constexpr ControlText kControlTexts[] = {
    {P::kStatusLabel, "TAVRIN", "IDS_NETWORK_STATUS", u"Status:"},
    {P::kModelLabel, "TAVRIN", "IDS_MODEL", u"Model"},
    {P::kMacLabel, "TAVRIN", "IDS_MAC", u"MAC"},
    {P::kNewMacButton, "TAVRIN", "New MAC", u"New MAC"},
    {P::kNameLabel, "TAVRIN", "IDS_IPCAM_NAME", u"Name"},
    {P::kAddressLabel, "TAVRIN", "IDS_IPCAM_IPADDRESS", u"IP"},
    {P::kSubnetMaskLabel, "TAVRIN", "IDS_IPCAM_SUBNET_MASK", u"Subnet Mask"},
    {P::kGatewayLabel, "TAVRIN", "IDS_IPCAM_GETWAY", u"Gateway"},
    {P::kHttpPortLabel, "TAVRIN", "IDS_IPCAM_HTTPPORT", u"HTTP Port No."},
    {P::kStatic, "TAVRIN", "IDS_IPCAM_STATIC", u"Static"},
    {P::kDhcp, "TAVRIN", "IDS_IPCAM_DHCP", u"DHCP"},
    {P::kPppoe, "TAVRIN", "IDS_IPCAM_PPPOE", u"PPPoE"},
    {P::kPppoeAccountLabel, "TAVRIN", "IDS_IPCAM_PPPOE_ACCOUNT", u"PPPoE Account"},
    {P::kPppoePasswordLabel, "TAVRIN", "IDS_IPCAM_PPPOE_PASSWORD", u"PPPoE Password"},
    {P::kScanTypeLabel, "TAVRIN", "IDS_SCAN_DEVICE_TYPE", u"Scan Device Type"},
    {P::kAuthentication, "TAVRIN", "IDS_AUTH", u"Authentication"},
    {P::kUserNameLabel, "NVR", "Username", u"Username"},
    {P::kPasswordLabel, "Mserver", "Password", u"Password"},
    {P::kRefresh, "TAVRIN", "IDS_IPCAM_REFRESH", u"Refresh"},
    {P::kApply, "TAVRIN", "IDS_IPCAM_APPLY", u"Apply"},
    {P::kHttpsPortLabel, "TAVRIN", "IDS_PORT", u"Port"},
    {P::kFirmwareUpdate, "TAVRIN", "IDS_FIRMWARE_UPDATE", u"Firmware Update"},
    {P::kBatchIp, "TAVRIN", "IDS_BATCH_IP_SETTING", u"Batch IP Setting"},
    {P::kSetAsDefault, "TAVRIN", "IDS_SET_AS_DEFAULT", u"Set As Default"},
    {P::kTimeAdjust, "TAVRIN", "IDS_TIME_ADJUST", u"Time Adjust"},
    {P::kOther, "TAVRIN", "IDC_BTN_OTHER", u"Other"},
};

constexpr FixedText kFixedTexts[] = {
    {P::kUdpToolPortLabel, "Udp Tool Port"},
    {P::kOnvif, "ONVIF"},
    {P::kOnvifBox, "ONVIF"},
    {P::kZephBox, "ZEPH"},
    {P::kHttps, "HTTPS"},
    {P::kOnvifButton, "Onvif"},
    {P::kSddp, "SDDP"},
};

// Hidden from the start and never shown.
constexpr int kAlwaysHidden[] = {P::kHiddenOk,      P::kHiddenCancel, P::kUdpToolPortLabel, P::kUdpToolPort,
                                 P::kModelLabel,    P::kMacLabel,     P::kModelCode,        P::kMac,
                                 P::kScanTypeLabel, P::kOnvifBox,     P::kOnvifButton,      P::kNewMacButton,
                                 P::kNewMacEdit,    P::kSpareEdit,    P::kZephBox};

QWidget* MakeControl(const ControlPlace& place, QWidget* parent)
{
    switch (place.kind) {
    case ControlKind::Frame:
        return new QGroupBox(parent);
    case ControlKind::List:
        return new CSortListCtrl(parent);
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        label->setWordWrap(place.id == PanelId::kInfoText);
        label->setAlignment(Qt::AlignLeft | (place.id == PanelId::kInfoText ? Qt::AlignTop : Qt::AlignVCenter));
        return label;
    }
    case ControlKind::Edit:
        return new QLineEdit(parent);
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(true);
        return edit;
    }
    case ControlKind::PasswordEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(parent);
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(parent);
        // The panel checks and unchecks the four radios itself.
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::BitmapButton: {
        auto* button = new QToolButton(parent);
        button->setIcon(QIcon(PasswordViewBitmap()));
        return button;
    }
    }
    return nullptr;
}

}  // namespace

CTavrinDlg::CTavrinDlg(QWidget* parent) : CTavrinDlg(SystemClock(), SystemScanEngines(SystemClock()), parent)
{
}

CTavrinDlg::CTavrinDlg(Clock& clock, MakeScanEngines makeEngines, QWidget* parent)
    : QDialog(parent), m_clock(clock), m_aliveMarker(kLiveMarker)
{
    BeginAppLifetime();
    // Waits on this thread (a device's page, the hand-back's reads) keep the window alive.
    InstallWindowPump();
    ListenForKeyChanges();
    setObjectName(QStringLiteral("CTavrinDlg"));
    setWindowTitle(FromU16(ProductTitle()));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    CreateControls();
    CreateMenu();

    // 1. The password bitmap, the HTTPS port, SDDP hidden.
    Edit(PanelId::kHttpsPort)->setText(QString::number(m_httpsPort));
    Edit(PanelId::kHttpsPort)->setValidator(nullptr);
    Control(PanelId::kSddp)->hide();
    // 2. to 4. What the settings say to scan.
    ReadStartSettings();
    // 5. The controls shown and hidden at start.
    for (int id : kAlwaysHidden)
        Control(id)->hide();
    for (int id : {PanelId::kFirmwareUpdate, PanelId::kBatchIp, PanelId::kSetAsDefault, PanelId::kTimeAdjust})
        Control(id)->setEnabled(true);
    // 6. Layout, icons, texts, columns.
    m_resizeGroups.Record(size(), m_controls);
    m_layoutRecorded = true;
    setMinimumSize(size());
    setWindowIcon(ProgramIcon());
    SetControlTexts();
    DeclareListColumns();
    // 7. The timers.
    m_scan = new ScanController(m_clock, std::move(makeEngines), m_store, this);
    connect(m_scan, &ScanController::startDue, this, &CTavrinDlg::StartScan);
    connect(m_scan, &ScanController::recordsOffered, this, &CTavrinDlg::AddOrRewriteRows);
    connect(m_scan, &ScanController::progressed, this, &CTavrinDlg::OnScanProgress);
    connect(m_scan, &ScanController::finished, this, &CTavrinDlg::OnScanFinished);
    m_scan->BeginTimers();
    static_cast<QCheckBox*>(Control(PanelId::kHttps))->setChecked(m_httpsMode);

    connect(static_cast<QPushButton*>(Control(PanelId::kRefresh)), &QPushButton::clicked, this,
            &CTavrinDlg::OnRefreshClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kApply)), &QPushButton::clicked, this,
            &CTavrinDlg::OnApplyClicked);
    connect(static_cast<QCheckBox*>(Control(PanelId::kHttps)), &QCheckBox::clicked, this, &CTavrinDlg::OnHttpsClicked);
    connect(static_cast<QToolButton*>(Control(PanelId::kPasswordView)), &QToolButton::clicked, this,
            &CTavrinDlg::OnPasswordViewClicked);
    // The PPPoE password is shown masked too, with its own eye inside the field.
    QAction* pppoeView =
        Edit(PanelId::kPppoePassword)->addAction(QIcon(PasswordViewBitmap()), QLineEdit::TrailingPosition);
    pppoeView->setObjectName(QStringLiteral("pppoePasswordView"));
    connect(pppoeView, &QAction::triggered, this, [this] { ToggleEcho(Edit(PanelId::kPppoePassword)); });
    connect(static_cast<QPushButton*>(Control(PanelId::kOther)), &QPushButton::clicked, this,
            &CTavrinDlg::OnOtherClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kHandBack)), &QPushButton::clicked, this,
            &CTavrinDlg::OnOkCheck);
    connect(static_cast<QPushButton*>(Control(PanelId::kFirmwareUpdate)), &QPushButton::clicked, this,
            &CTavrinDlg::OnFirmwareUpdateClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kSetAsDefault)), &QPushButton::clicked, this,
            &CTavrinDlg::OnSetAsDefaultClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kBatchIp)), &QPushButton::clicked, this,
            &CTavrinDlg::OnBatchIpClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kTimeAdjust)), &QPushButton::clicked, this,
            &CTavrinDlg::OnTimeAdjustClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kSddp)), &QPushButton::clicked, this,
            &CTavrinDlg::OnSddpClicked);
    connect(static_cast<QPushButton*>(Control(PanelId::kHiddenCancel)), &QPushButton::clicked, this, &QDialog::reject);
    for (int id : {PanelId::kStatic, PanelId::kDhcp, PanelId::kPppoe}) {
        connect(static_cast<QRadioButton*>(Control(id)), &QRadioButton::clicked, this,
                [this, id] { OnAddressingRadioClicked(id); });
    }
    connect(m_list, &CSortListCtrl::selectionChangedByUser, this, &CTavrinDlg::OnSelectionChanged);
    connect(m_list, &CSortListCtrl::rowClicked, this, &CTavrinDlg::OnRowClicked);
    connect(m_list, &CSortListCtrl::rowDoubleClicked, this, &CTavrinDlg::OnRowDoubleClicked);
    connect(m_list, &CSortListCtrl::dragStarted, this, [this] {
        std::vector<DeviceRecord> dragged;
        for (int row : m_list->SelectedRows()) {
            const auto index = m_list->GetUserData(row);
            if (index && *index < m_store.size())
                dragged.push_back(m_store.entries()[*index]);
        }
        RunDeviceDrag(m_list, dragged);
    });
}

CTavrinDlg::~CTavrinDlg()
{
    Shutdown();
}

void CTavrinDlg::CreateControls()
{
    for (const ControlPlace& place : MainDialogControls()) {
        QWidget* control = MakeControl(place, this);
        control->setObjectName(QStringLiteral("c%1").arg(place.id));
        control->setGeometry(DialogUnitsToPixels(place.dialogUnits));
        m_controls[place.id] = control;
    }
    m_list = static_cast<CSortListCtrl*>(Control(PanelId::kList));
    if (const auto font = ListFont())
        m_list->setFont(*font);
    resize(DialogUnitsToPixels(MainDialogUnits()));
}

void CTavrinDlg::CreateMenu()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menu129"));
    QMenu* help = m_menuBar->addMenu(TavrinText("IDS_HELP", u"Help"));
    QAction* about = help->addAction(TavrinText("IDS_ABOUT", u"About"));
    about->setObjectName(QStringLiteral("m%1").arg(kAboutCommand));
    connect(about, &QAction::triggered, this, &CTavrinDlg::OnAboutCommand);
    QAction* exportCsv = help->addAction(TavrinText("IDS_EXPORT", u"Export"));
    exportCsv->setObjectName(QStringLiteral("m%1").arg(kExportCommand));
    connect(exportCsv, &QAction::triggered, this, &CTavrinDlg::OnExportCommand);
    // The menu takes the top of the window; every control moves down by its height.
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    for (auto& [id, control] : m_controls)
        control->move(control->x(), control->y() + menuHeight);
    resize(width(), height() + menuHeight);
}

void CTavrinDlg::SetControlTexts()
{
    for (const ControlText& text : kControlTexts)
        SetWidgetText(Control(text.id), UiText(text.section, text.key, text.englishDefault));
    for (const FixedText& text : kFixedTexts)
        SetWidgetText(Control(text.id), QString::fromLatin1(text.text));
    SetWidgetText(Control(PanelId::kHandBack),
                  CallerId() != 0 ? TavrinText("IDS_BTN_CHECK", u"Check") : TavrinText("IDS_OK", u"OK"));
}

void CTavrinDlg::DeclareListColumns()
{
    struct Heading {
        std::string_view key;
        std::u16string_view englishDefault;
        int share;
    };
    static constexpr Heading kHeadings[] = {
        {"IDS_IPCAM_NAME", u"Name", 110},
        {"IDS_IPCAM_IPADDRESS", u"IP", 100},
        {"IDS_IPCAM_SUBNET_MASK", u"Subnet Mask", 100},
        {"IDS_IPCAM_GETWAY", u"Gateway", 100},
        {"IDS_PORT", u"Port", 40},
        {"IDS_ASSIGNMENT", u"Assignment", 60},
        {"IDS_MAC_ADDRESS", u"Mac Address", 90},
        {"IDS_MODEL", u"Model", 40},
    };
    const int width = m_list->width() - 2 * m_list->frameWidth();
    QString headings = QStringLiteral("#,%1;").arg(width * 30 / 670);
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        const Heading& heading = kHeadings[i];
        headings += QStringLiteral("%1,%2")
                        .arg(TavrinText(heading.key, heading.englishDefault))
                        .arg(width * heading.share / 670);
        if (i + 1 < std::size(kHeadings))
            headings += QLatin1Char(';');
    }
    m_list->DeclareColumns(headings);
}

void CTavrinDlg::ReadStartSettings()
{
    m_chromeEdition = ReadSetting(settings::kScanChromeVersion) != 0;
    m_advancedOptions = ReadAdvancedOptions();
    m_scanSettings = InitialScanSettings(ReadSetting(settings::kScanSpeed), m_advancedOptions, ReadScanDevicesType());
    m_productionLine = ProductionLineMode(m_advancedOptions, ReadSetting(settings::kProductionLine));
    if (m_advancedOptions != 0)
        Control(PanelId::kSddp)->show();
    // Without the table only the advanced options let the tool's devices into the list.
    if (const auto tables = LoadMacRanges(ProgramMacRangesPath()))
        m_recorderRanges = tables->recorderFamilyMacRanges;
}

QWidget* CTavrinDlg::Control(int id) const
{
    return m_controls.at(id);
}

QLineEdit* CTavrinDlg::Edit(int id) const
{
    return static_cast<QLineEdit*>(m_controls.at(id));
}

void CTavrinDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_layoutRecorded)
        return;
    setUpdatesEnabled(false);
    m_resizeGroups.Apply(size());
    if (m_menuBar != nullptr)
        m_menuBar->setGeometry(0, 0, width(), m_menuBar->height());
    setUpdatesEnabled(true);
    update();
}

void CTavrinDlg::paintEvent(QPaintEvent*)
{
    // Button face behind everything, white behind the controls of each group (not the frames).
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    for (const ControlPlace& place : MainDialogControls()) {
        if (place.group == ResizeGroup::None || place.groupFrame)
            continue;
        QWidget* control = Control(place.id);
        if (control->isVisible())
            painter.fillRect(control->geometry(), Qt::white);
    }
}

void CTavrinDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape never end the window; it closes only through its buttons, the close box
    // and the close request.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CTavrinDlg::done(int result)
{
    // A close that a pumped wait let in ends the window once that wait is over.
    if (m_blockingSteps > 0) {
        m_doneWhenUnblocked = result;
        return;
    }
    Shutdown();
    QDialog::done(result);
}

void CTavrinDlg::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    EndAppLifetime();
    RemoveWindowPump();
    StopListeningForKeyChanges();
    m_aliveMarker = 0;
    m_scan->Shutdown();
    CloseTool();
    const bool speedStored = WriteSetting(settings::kScanSpeed, m_scanSettings.scanSpeed);
    const bool typeStored = WriteSetting(settings::kScanDevicesType, DeviceTypeFromScanFlags(m_scanSettings.scanFlags));
    m_clock.SleepMs(kCloseWaitMs);
    // The lifetime's end has cancelled the Applies; a step still in a transfer is left behind.
    m_applyJobs.clear();
    m_toolSearch.reset();
    ClearList();
    m_scan->ReleaseEngines();
    m_scan->pending().Clear();
    if (!speedStored || !typeStored) {
        QMessageBox::warning(
            this, FromU16(ProductTitle()),
            TavrinText("IDS_SCAN_SETTINGS_NOT_SAVED", u"The scan settings could not be saved to %s.")
                .replace(QStringLiteral("%s"), QString::fromStdString(SettingsFilePathOf(SettingsFileId::Settings))));
    }
}

CTavrinDlg::BlockingStep::BlockingStep(CTavrinDlg& window) : m_window(window)
{
    ++m_window.m_blockingSteps;
}

CTavrinDlg::BlockingStep::~BlockingStep()
{
    if (--m_window.m_blockingSteps > 0 || !m_window.m_doneWhenUnblocked)
        return;
    const int result = *m_window.m_doneWhenUnblocked;
    m_window.m_doneWhenUnblocked.reset();
    m_window.done(result);
}

void CTavrinDlg::OnCloseRequest(int param)
{
    CloseTool();
    if (param == CallerId())
        reject();
}

void CTavrinDlg::RaiseToFront()
{
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
}
