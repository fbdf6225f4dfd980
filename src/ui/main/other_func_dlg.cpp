/*
 * Builds the Other Functions dialog: a column of buttons and a check box, each wired to a callback
 * moved out of Actions or to a process-wide setting. Each callback is checked for being empty
 * before it is called. An Actions with unset functions therefore gives buttons that do nothing,
 * except Set User Account, which then reports failure.
 */
#include "ui/main/other_func_dlg.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/main/browser_setting.h"
#include "ui/main/save_log_switch.h"
#include "ui/main/ui_text.h"

namespace {

// The dialog's control ids; widgets are named "c<id>".
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kClearListId = 1448;
constexpr int kOsdSwitchId = 1428;
constexpr int kBrowserSettingId = 1466;
constexpr int kSaveLogId = 1475;
constexpr int kSetUserId = 1449;

// Names the widget "c" plus its id and hands it back with its own type, so creation, naming and
// the typed pointer fit in one expression.
template <typename Widget> Widget* Named(Widget* widget, int id)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    return widget;
}

}  // namespace

COtherFuncDlg::COtherFuncDlg(Actions actions, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(TavrinText("EXFUNCTION_TITLE", u"Other Functions"));

    auto* clearList = Named(new QPushButton(TavrinText("CLEAN_SCAN_RESULT", u"Clear Scan List"), this), kClearListId);
    connect(clearList, &QPushButton::clicked, this, [clear = std::move(actions.clearList)] {
        if (clear)
            clear();
    });

    auto* osd = Named(new QPushButton(TavrinText("OSD_SWITCH", u"OSD switch"), this), kOsdSwitchId);
    // Disabled unless the caller allows it; osdAllowed defaults to false.
    osd->setEnabled(actions.osdAllowed);
    connect(osd, &QPushButton::clicked, this, [open = std::move(actions.osdSwitch)] {
        if (open)
            open();
    });

    auto* browser =
        Named(new QPushButton(UiText("NVRClient", "BrowserSetting", u"Browser Setting"), this), kBrowserSettingId);
    browser->setEnabled(actions.browserAllowed);
    connect(browser, &QPushButton::clicked, this, [this] { CBrowserSetting(this).exec(); });

    // The resource hides it; it is shown.
    auto* setUser = Named(new QPushButton(TavrinText("IDS_SETUSER", u"Set User Account"), this), kSetUserId);
    connect(setUser, &QPushButton::clicked, this, [this, open = std::move(actions.setUserAccount)] {
        // An empty callback and one returning false both bring the Target Set Failed message.
        if (!open || !open(this))
            QMessageBox::information(this, windowTitle(),
                                     UiText("TaskManager", "IDS_TARGET_SET_FAILED", u"Target Set Failed!"));
    });

    auto* saveLog = Named(new QCheckBox(TavrinText("SaveInfo", u"Save Log"), this), kSaveLogId);
    saveLog->setChecked(SaveLogSwitch());
    // Each toggle writes the process-wide switch at once; the dialog keeps no copy of it.
    connect(saveLog, &QCheckBox::toggled, this, [](bool on) { SetSaveLogSwitch(on); });

    // 1 and 2 exist but stay hidden: the dialog ends through its close box.
    auto* ok = Named(new QPushButton(this), kOkId);
    auto* cancel = Named(new QPushButton(this), kCancelId);
    ok->hide();
    cancel->hide();
    // Only the hidden Cancel is connected, to reject; OK has no action.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The layout order differs from the creation order, and OK and Cancel are left out of it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(osd);
    layout->addWidget(clearList);
    layout->addWidget(browser);
    layout->addWidget(setUser);
    layout->addWidget(saveLog);
}
