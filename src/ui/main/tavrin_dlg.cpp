/*
 * Builds the scanner's main window and wires its controls to the controllers that do the work. The
 * constructor runs in a fixed order: controls, then the menu (which shifts every control down),
 * then the start settings, the recorded layout and minimum size, and only then the controllers and
 * their connections, so each step finds the widgets and settings it uses already in place. A
 * handler that pumps events while it waits holds a BlockingStep; while any is held the guarded
 * actions do nothing and done() defers a close until the last step ends. Shutdown runs at most
 * once, from done() or the destructor.
 */
#include "ui/main/tavrin_dlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "app/app_lifetime.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "comm/live_marker.h"
#include "features/panel_ids.h"
#include "features/scan_control.h"
#include "platform/clock.h"
#include "ui/app/list_font.h"
#include "ui/main/apply_controller.h"
#include "ui/main/auxiliary_dialogs.h"
#include "ui/main/detail_panel_controller.h"
#include "ui/main/device_drag.h"
#include "ui/main/device_list_controller.h"
#include "ui/main/export_controller.h"
#include "ui/main/hand_over_controller.h"
#include "ui/main/key_change_warnings.h"
#include "ui/main/main_window_controls.h"
#include "ui/main/scan_controller.h"
#include "ui/main/scan_view_controller.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"
#include "ui/main/web_page_launcher.h"
#include "ui/main/window_pump.h"

namespace {

// Shutdown sleeps this long on the window's clock after writing the settings, before it drops the
// Apply jobs and the tool search.
constexpr int kCloseWaitMs = 1000;
// The menu actions' object names are built from these numbers: "m" followed by the number, e.g.
// About becomes "m32771".
constexpr int kAboutCommand = 32771;
constexpr int kExportCommand = 32772;

}  // namespace

// Delegates to the full constructor with the system clock and the engines built on that same
// clock.
CTavrinDlg::CTavrinDlg(QWidget* parent) : CTavrinDlg(SystemClock(), SystemScanEngines(SystemClock()), parent)
{
}

// m_aliveMarker holds kLiveMarker for the window's life; Shutdown sets it to 0.
CTavrinDlg::CTavrinDlg(Clock& clock, MakeScanEngines makeEngines, QWidget* parent)
    : QDialog(parent), m_clock(clock), m_aliveMarker(kLiveMarker)
{
    // Paired with EndAppLifetime in Shutdown, whose end cancels the running Applies.
    BeginAppLifetime();
    // Waits on this thread (a device's page, the hand-back's reads) keep the window alive.
    InstallWindowPump();
    setObjectName(QStringLiteral("CTavrinDlg"));
    setWindowTitle(FromU16(ProductTitle()));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    // Controls must exist before CreateMenu, which moves every control in m_controls down by the
    // menu's height.
    CreateControls();
    CreateMenu();
    // Hidden before ReadStartSettings, which shows it again only when advanced options are set.
    Control(PanelId::kSddp)->hide();
    // What the settings say to scan.
    ReadStartSettings();
    // Hidden after the settings were read, so these stay hidden whatever ReadStartSettings showed.
    for (int id : AlwaysHiddenControls())
        Control(id)->hide();
    for (int id : {PanelId::kFirmwareUpdate, PanelId::kBatchIp, PanelId::kSetAsDefault, PanelId::kTimeAdjust})
        Control(id)->setEnabled(true);
    // Records the sizes after the menu has grown the window; from here on resizeEvent moves the
    // controls, before this it returns early.
    m_resizeGroups.Record(size(), m_controls);
    m_layoutRecorded = true;
    // The built size becomes the minimum, so the window never shrinks below the laid-out controls.
    setMinimumSize(size());
    setWindowIcon(ProgramIcon());
    SetMainWindowTexts(m_controls);
    // Width minus both frame edges is the inner width the headings are sized to.
    m_list->DeclareColumns(DeviceListHeadings(m_list->width() - 2 * m_list->frameWidth()));
    KeepAddressesLeftToRight(m_controls, *m_list);
    // The controllers take references to m_list, m_store, m_scanSettings and m_productionLine, so
    // these must already be filled.
    CreateControllers(std::move(makeEngines));
    ConnectButtons();
    ConnectControllers();
    // Started only after both connect steps, so the scan's signals already have their receivers.
    m_scan->BeginTimers();
}

CTavrinDlg::~CTavrinDlg()
{
    // Shutdown is guarded, so a window already closed through done() is not shut down a second
    // time.
    Shutdown();
}

void CTavrinDlg::CreateControls()
{
    // Returns a map from panel id to widget; Control and Edit look controls up in it with at(),
    // which throws std::out_of_range on an unknown id.
    m_controls = MakeMainWindowControls(this);
    // The static_cast relies on the kList control being made as a CSortListCtrl.
    m_list = static_cast<CSortListCtrl*>(Control(PanelId::kList));
    // Without a configured list font the list keeps its default font.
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
    // m_dialogs and m_export are created later in CreateControllers; the lambdas only read them
    // when an action is triggered, after construction.
    connect(about, &QAction::triggered, this, [this] { m_dialogs->OpenAbout(); });
    QAction* exportCsv = help->addAction(TavrinText("IDS_EXPORT", u"Export"));
    exportCsv->setObjectName(QStringLiteral("m%1").arg(kExportCommand));
    connect(exportCsv, &QAction::triggered, this, [this] { m_export->OnExportCommand(); });
    // The menu takes the top of the window; every control moves down by its height.
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    for (auto& [id, control] : m_controls)
        control->move(control->x(), control->y() + menuHeight);
    resize(width(), height() + menuHeight);
}

void CTavrinDlg::ReadStartSettings()
{
    // Any non-zero stored value turns the Chrome edition on.
    m_chromeEdition = ReadSetting(settings::kScanChromeVersion) != 0;
    m_advancedOptions = ReadAdvancedOptions();
    m_scanSettings = InitialScanSettings(ReadSetting(settings::kScanSpeed), m_advancedOptions, ReadScanDevicesType());
    m_productionLine = ProductionLineMode(m_advancedOptions, ReadSetting(settings::kProductionLine));
    // Any non-zero advanced option brings back the SDDP button hidden in the constructor.
    if (m_advancedOptions != 0)
        Control(PanelId::kSddp)->show();
    // Without the table only the advanced options let the tool's devices into the list.
    if (const auto tables = LoadMacRanges(ProgramMacRangesPath()))
        m_recorderRanges = tables->recorderFamilyMacRanges;
}

void CTavrinDlg::CreateControllers(MakeScanEngines makeEngines)
{
    m_keyWarnings = new KeyChangeWarnings(*this);
    // m_rows is owned here; the controllers made with new are children of the window and go with
    // it.
    m_rows = std::make_unique<DeviceListController>(*m_list, m_store);
    m_scan = new ScanController(m_clock, std::move(makeEngines), m_store, this);
    std::vector<QWidget*> selectionButtons;
    for (int id : PanelId::kSelectionButtons)
        selectionButtons.push_back(Control(id));
    // The view keeps the scan settings and production-line flag that ReadStartSettings filled.
    m_scanView =
        new ScanViewController(*m_scan, *m_rows, m_scanSettings, m_productionLine,
                               {this, static_cast<QPushButton*>(Control(PanelId::kRefresh)),
                                static_cast<QLabel*>(Control(PanelId::kStatusText)), std::move(selectionButtons)},
                               this);
    m_panel = new DetailPanelController(m_controls, *m_rows, this);
    // Apply reaches the panel, rows, store and the scan's pending queue through pointers, so
    // m_scan and m_panel must exist first.
    ApplyController::Context apply;
    apply.window = this;
    apply.status = static_cast<QLabel*>(Control(PanelId::kStatusText));
    apply.panel = m_panel;
    apply.rows = m_rows.get();
    apply.store = &m_store;
    apply.pending = &m_scan->pending();
    apply.jobs = &m_applyJobs;
    // Lets Apply hand a record to ApplyThroughTool, which takes it when the record is the tool's
    // and the tool is installed.
    apply.throughTool = [this](const DeviceRecord& record, const PanelInputs& inputs) {
        return ApplyThroughTool(record, inputs);
    };
    m_apply = new ApplyController(m_clock, std::move(apply), this);
    // The static_casts rely on kHttps being a check box and kHttpsPort a line edit.
    m_handOver = new HandOverController(*static_cast<QCheckBox*>(Control(PanelId::kHttps)), *Edit(PanelId::kHttpsPort),
                                        *m_rows, this);
    m_export = std::make_unique<ExportController>(*this, *m_list);
    m_webPage = std::make_unique<WebPageLauncher>(*m_rows, m_chromeEdition,
                                                  [this](const QString& text) { ShowStandardMessage(text); });
    m_dialogs = std::make_unique<AuxiliaryDialogs>(*this, m_clock,
                                                   [this](bool httpsRemap) { return HandOverSelected(httpsRemap); });
}

void CTavrinDlg::ConnectButtons()
{
    // Each handler is connected with the window as context, so it is dropped with the window.
    const auto onClick = [this](int id, auto handler) {
        connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this, handler);
    };
    // Refresh and Apply do nothing while a blocking step runs; the other buttons are not guarded
    // here.
    onClick(PanelId::kRefresh, [this] {
        if (!Blocked())
            m_scanView->OnRefreshClicked();
    });
    onClick(PanelId::kApply, [this] {
        if (!Blocked())
            m_apply->Apply();
    });
    onClick(PanelId::kOther, [this] { OpenOtherFunctions(); });
    // The hand-back button runs the OK check.
    onClick(PanelId::kHandBack, [this] { OnOkCheck(); });
    onClick(PanelId::kFirmwareUpdate, [this] { OnFirmwareUpdateClicked(); });
    onClick(PanelId::kSetAsDefault, [this] { OnSetAsDefaultClicked(); });
    onClick(PanelId::kBatchIp, [this] { OnBatchIpClicked(); });
    onClick(PanelId::kTimeAdjust, [this] { m_dialogs->OpenTimeAdjust([this] { m_panel->ClearEdits(); }); });
    onClick(PanelId::kSddp, [this] { m_dialogs->OpenSddp(); });
    // The hidden cancel goes through reject() and so through done(), which may defer the close.
    onClick(PanelId::kHiddenCancel, [this] { reject(); });
}

void CTavrinDlg::ConnectControllers()
{
    connect(m_scan, &ScanController::startDue, this, &CTavrinDlg::StartScan);
    connect(m_scan, &ScanController::recordsOffered, this,
            [this](const std::vector<DeviceStore::OfferResult>& offers) { m_rows->AddOrRewriteRows(offers); });
    connect(m_scanView, &ScanViewController::scanStarted, this, &CTavrinDlg::StartToolSearch);
    connect(m_scanView, &ScanViewController::stopConfirmed, this, &CTavrinDlg::CloseTool);
    // The batch feature buttons read these cached values instead of asking the panel.
    connect(m_panel, &DetailPanelController::modelShown, this, [this](int modelCode) { m_selectedModel = modelCode; });
    connect(m_panel, &DetailPanelController::toolDeviceClicked, this,
            [this](bool toolDevice) { m_selectedIsToolDevice = toolDevice; });
    connect(m_list, &CSortListCtrl::selectionChangedByUser, m_panel, &DetailPanelController::OnSelectionChanged);
    connect(m_list, &CSortListCtrl::rowClicked, m_panel, &DetailPanelController::OnRowClicked);
    connect(m_list, &CSortListCtrl::rowDoubleClicked, this, [this](int row) {
        if (Blocked())
            return;
        // Opening the web page can wait on this thread; the step keeps guarded actions and closes
        // out meanwhile.
        BlockingStep step(*this);
        m_webPage->OpenWebPage(row);
    });
    connect(m_list, &CSortListCtrl::dragStarted, this, [this] { RunDeviceDrag(m_list, m_rows->SelectedRecords()); });
}

void CTavrinDlg::OpenOtherFunctions()
{
    AuxiliaryDialogs::OtherFunctions other;
    // The browser choice is offered only outside the Chrome edition, the OSD switch only when the
    // last clicked row was the tool's device.
    other.browserAllowed = !m_chromeEdition;
    other.osdAllowed = m_selectedIsToolDevice;
    // Blocked() is checked when Clear is chosen, not when the dialog opens.
    other.clearList = [this] {
        if (!Blocked())
            ClearList();
    };
    // User and password are taken from the edits as they are when the dialog opens.
    other.user = Edit(PanelId::kUserName)->text();
    other.password = Edit(PanelId::kPassword)->text();
    m_dialogs->OpenOtherFunctions(other);
}

QWidget* CTavrinDlg::Control(int id) const
{
    return m_controls.at(id);
}

QLineEdit* CTavrinDlg::Edit(int id) const
{
    // Unchecked cast: callers must pass the id of a line edit.
    return static_cast<QLineEdit*>(m_controls.at(id));
}

void CTavrinDlg::StartScan()
{
    m_scanView->StartScan();
}

void CTavrinDlg::ClearList()
{
    m_rows->Clear();
}

bool CTavrinDlg::scanning() const
{
    return m_scan->scanning();
}

PendingRecordQueue& CTavrinDlg::pendingRecords()
{
    return m_scan->pending();
}

bool CTavrinDlg::ExportCsvTo(const QString& path)
{
    return m_export->ExportCsvTo(path);
}

std::vector<DeviceRecord> CTavrinDlg::HandOverSelected(bool httpsRemap)
{
    return m_handOver->HandOverSelected(httpsRemap);
}

std::optional<DeviceRecord> CTavrinDlg::FirstSelectedRecord() const
{
    return m_rows->FirstSelectedRecord();
}

void CTavrinDlg::ShowStandardMessage(const QString& text)
{
    QMessageBox::information(this, FromU16(ProductTitle()), text);
}

std::optional<uint16_t> CTavrinDlg::AskOnvifHttpPort(const DeviceRecord& record, uint16_t port)
{
    // The qualified call reaches the free function of this name, not this static member, which
    // would call itself.
    return ::AskOnvifHttpPort(record, port);
}

void CTavrinDlg::resizeEvent(QResizeEvent* event)
{
    // The base class runs first; the early return skips the layout until the constructor has
    // recorded it.
    QDialog::resizeEvent(event);
    if (!m_layoutRecorded)
        return;
    // Updates stay off while every control moves, so the window repaints once at the end.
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
        // Controls outside any group and group frames keep the button face.
        if (place.group == ResizeGroup::None || place.groupFrame)
            continue;
        QWidget* control = Control(place.id);
        // Hidden controls leave no white area behind them.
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
        // Accepting the key keeps QDialog from treating it as accept or reject.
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
    // Shutdown runs before the base class closes, while the controllers still exist.
    Shutdown();
    QDialog::done(result);
}

void CTavrinDlg::Shutdown()
{
    // Guards against the second call from the destructor after done().
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Ending the lifetime first cancels running Applies before the jobs are cleared below.
    EndAppLifetime();
    RemoveWindowPump();
    m_keyWarnings->StopListening();
    m_aliveMarker = 0;
    m_scan->Shutdown();
    // The scan stops before the tool is closed and the settings are written.
    CloseTool();
    // Both results are kept and reported only after cleanup, so a failed write does not stop the
    // shutdown.
    const bool speedStored = WriteSetting(settings::kScanSpeed, m_scanSettings.scanSpeed);
    const bool typeStored = WriteSetting(settings::kScanDevicesType, DeviceTypeFromScanFlags(m_scanSettings.scanFlags));
    m_clock.SleepMs(kCloseWaitMs);
    // The lifetime's end has cancelled the Applies; a step still in a transfer is left behind.
    m_applyJobs.clear();
    m_toolSearch.reset();
    ClearList();
    m_scan->ReleaseEngines();
    m_scan->pending().Clear();
    // E.g. if only the scan type fails to write, one warning names the settings file in place of
    // %s.
    if (!speedStored || !typeStored) {
        QMessageBox::warning(
            this, FromU16(ProductTitle()),
            TavrinText("IDS_SCAN_SETTINGS_NOT_SAVED", u"The scan settings could not be saved to %s.")
                .replace(QStringLiteral("%s"), QString::fromStdString(SettingsFilePathOf(SettingsFileId::Settings))));
    }
}

CTavrinDlg::BlockingStep::BlockingStep(CTavrinDlg& window) : m_window(window)
{
    // Steps can nest; each adds one and its end takes one away.
    ++m_window.m_blockingSteps;
}

CTavrinDlg::BlockingStep::~BlockingStep()
{
    // Only the end of the outermost step, and only when a close was deferred, goes on.
    if (--m_window.m_blockingSteps > 0 || !m_window.m_doneWhenUnblocked)
        return;
    const int result = *m_window.m_doneWhenUnblocked;
    // Cleared before done(), so a later step's end does not close the window again.
    m_window.m_doneWhenUnblocked.reset();
    m_window.done(result);
}

void CTavrinDlg::OnCloseRequest(int param)
{
    // The tool is closed on every request; the window itself closes only when param equals
    // CallerId().
    CloseTool();
    if (param == CallerId())
        reject();
}

void CTavrinDlg::RaiseToFront()
{
    // A minimized or hidden window is restored before it is raised and activated.
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
}
