/*
 * Builds the browser dialog in code. A combo lists the browser ids and starts on the stored one,
 * and a read-only path edit shows the stored custom path, which only the file picker can change.
 * OK writes the chosen id, and the path only for Customize, to the settings store. A failed write
 * keeps the dialog open with a warning.
 */
#include "ui/main/browser_setting.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings_store.h"
#include "features/browser_launch.h"
#include "ui/main/ui_text.h"

namespace {

// The dialog's control ids; widgets are named "c<id>".
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kBrowseId = 1466;
constexpr int kChoiceId = 1467;
constexpr int kHeadingId = 1468;
constexpr int kPathLabelId = 1469;
constexpr int kPathId = 1470;

QString BrowserSettingText()
{
    return UiText("NVRClient", "BrowserSetting", u"Browser Setting");
}

void FillBrowserChoices(QComboBox* choice)
{
    // Each item's data is its BrowserId, which findData and StoreAndClose use to map between the
    // stored id and a row.
    choice->addItem(UiText("NVRClient", "SystemDefault", u"System Default"), BrowserId::kSystemDefault);
    choice->addItem(QStringLiteral("Internet Explore"), BrowserId::kInternetExplorer);
    choice->addItem(QStringLiteral("Microsoft Edge"), BrowserId::kEdge);
    choice->addItem(QStringLiteral("Google Chrome"), BrowserId::kChrome);
    choice->addItem(QStringLiteral("Firefox"), BrowserId::kFirefox);
    choice->addItem(UiText("Backup", "Customeize", u"Customize"), BrowserId::kCustom);
}

// The stored choice is kept as a 32-bit pattern; -1 comes back as 0xFFFFFFFF.
int StoredBrowserId()
{
    // The int32_t cast turns the 32-bit pattern back into a signed value, so an id stored as -1
    // compares equal to -1 again in findData.
    return static_cast<int32_t>(ReadSetting(settings::kBrowserId));
}

template <typename Widget> Widget* Named(Widget* widget, int id)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    return widget;
}

}  // namespace

CBrowserSetting::CBrowserSetting(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(BrowserSettingText());

    auto* heading = Named(new QLabel(BrowserSettingText(), this), kHeadingId);
    m_choice = Named(new QComboBox(this), kChoiceId);
    FillBrowserChoices(m_choice);
    // If the stored id matches no item, findData gives -1 and the combo starts with nothing
    // selected. StoreAndClose then stores nothing and just accepts.
    m_choice->setCurrentIndex(m_choice->findData(StoredBrowserId()));

    auto* pathLabel =
        Named(new QLabel(UiText("NVRClient", "CusBrowPath", u"Customize Browser Path"), this), kPathLabelId);
    // The edit always shows the stored path, whichever browser is chosen.
    m_path = Named(new QLineEdit(FromU16(ReadSetting(settings::kBrowser)), this), kPathId);
    m_path->setReadOnly(true);
    auto* browse = Named(new QPushButton(QStringLiteral("..."), this), kBrowseId);
    connect(browse, &QPushButton::clicked, this, &CBrowserSetting::Browse);

    auto* ok = Named(new QPushButton(TavrinText("IDS_OK", u"OK"), this), kOkId);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(TavrinText("IDS_CANCEL", u"Cancel"), this), kCancelId);
    connect(ok, &QPushButton::clicked, this, &CBrowserSetting::StoreAndClose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(heading, 0, 0);
    fields->addWidget(m_choice, 0, 1, 1, 2);
    fields->addWidget(pathLabel, 1, 0);
    fields->addWidget(m_path, 1, 1);
    fields->addWidget(browse, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // At least 420 pixels wide, with the height left to the layout's hint.
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

void CBrowserSetting::Browse()
{
    // Programs here carry no file extension, so every file is offered; the choice must exist.
    const QString start = m_path->text().isEmpty() ? QString() : QFileInfo(m_path->text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, BrowserSettingText(), start);
    // A cancelled picker returns an empty string, which leaves the path unchanged.
    if (!chosen.isEmpty() && QFileInfo::exists(chosen))
        m_path->setText(chosen);
}

void CBrowserSetting::StoreAndClose()
{
    const int index = m_choice->currentIndex();
    if (index >= 0) {
        const int browserId = m_choice->itemData(index).toInt();
        // The id is written as its 32-bit pattern, the form StoredBrowserId reads back.
        bool stored = WriteSetting(settings::kBrowserId, static_cast<uint32_t>(browserId));
        // The path is written only for Customize, and only after the id write succeeded. For any
        // other choice the stored path keeps its old value.
        if (stored && browserId == BrowserId::kCustom)
            stored = WriteSetting(settings::kBrowser, ToU16(m_path->text()));
        if (!stored) {
            // Keep the dialog open: the user can try again or give up with Cancel.
            QMessageBox::warning(this, BrowserSettingText(), TavrinText("EMSG_SET_FAIL", u"Set Failed"));
            return;
        }
    }
    // Also reached when the combo has no selection (index -1), in which case nothing is written.
    accept();
}
