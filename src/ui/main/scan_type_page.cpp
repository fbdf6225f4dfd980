/*
 * Builds and reads back the modal device-type page that is shown before a manual scan. The
 * constructor lays out the type boxes beside their deep-scan boxes, the speed list, the "do not
 * show again" box and the OK and Cancel buttons, then loads the initial choices. choices() reads
 * the widgets back into a ScanTypeChoices after the caller's exec() returns. Each deep box is kept
 * in step with its type box three ways: ShowTypeAndDeep sets the starting state, LinkDeepBox
 * follows later toggles, and choices() drops a deep flag whose type is off.
 */
#include "ui/main/scan_type_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/main/ui_text.h"

namespace {

// The page's control ids; widgets are named "c<id>".
constexpr int kUdpBoxId = 1438;
constexpr int kOnvifBoxId = 1439;
constexpr int kTernSeriesBoxId = 1440;
constexpr int kZephBoxId = 1411;
constexpr int kOkId = 1428;
constexpr int kCancelId = 1448;
constexpr int kNoShowBoxId = 1449;
constexpr int kTypeGroupId = 1450;
constexpr int kOnvifDeepBoxId = 1452;
constexpr int kSpeedLabelId = 1456;
constexpr int kSpeedId = 1457;
constexpr int kUdpDeepBoxId = 1476;

QString ObjectName(int id)
{
    // Names follow the control ids: for example, id 1457 gives "c1457".
    return QStringLiteral("c%1").arg(id);
}

QCheckBox* NewCheckBox(int id, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(ObjectName(id));
    return box;
}

// A type box and its deep-scan box: the deep scan only means something with its type.
void LinkDeepBox(QCheckBox* typeBox, QCheckBox* deepBox)
{
    // Unchecking a type clears its deep box before disabling it, so a disabled deep box is left
    // unticked.
    QObject::connect(typeBox, &QCheckBox::toggled, deepBox, [deepBox](bool checked) {
        if (!checked)
            deepBox->setChecked(false);
        deepBox->setEnabled(checked);
    });
}

void ShowTypeAndDeep(QCheckBox* typeBox, QCheckBox* deepBox, bool typeOn, bool deepOn)
{
    // This is needed besides LinkDeepBox: a box that starts unchecked emits no toggled when it is
    // set to false, so the link alone would leave its deep box enabled. A deep flag given without
    // its type is dropped here.
    typeBox->setChecked(typeOn);
    deepBox->setEnabled(typeOn);
    deepBox->setChecked(typeOn && deepOn);
}

}  // namespace

CScanTypePage::CScanTypePage(const ScanTypeChoices& initial, bool productionLine, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(TavrinText("Device_Type", u"Device Type"));

    auto* group = new QGroupBox(TavrinText("Device_Type", u"Device Type"), this);
    group->setObjectName(ObjectName(kTypeGroupId));
    m_udp = NewCheckBox(kUdpBoxId, TavrinText("SCAN_CHECK_VELDANE", u"UDP Device"), group);
    m_udpDeep = NewCheckBox(kUdpDeepBoxId, TavrinText("DEEP_SCAN", u"UDP Deep Scan"), group);
    m_onvif = NewCheckBox(kOnvifBoxId, TavrinText("SCAN_CHECK_ONVIF", u"ONVIF"), group);
    m_onvifDeep = NewCheckBox(kOnvifDeepBoxId, TavrinText("DEEP_SCAN", u"ONVIF Deep Scan"), group);
    // Kept for the layout of the page; they have no effect on scanning.
    QCheckBox* zeph = NewCheckBox(kZephBoxId, TavrinText("SCAN_CHECK_ZEPH", u"ZEPH"), group);
    QCheckBox* ternSeries = NewCheckBox(kTernSeriesBoxId, TavrinText("SCAN_CHECK_TS", u"Tern-Series"), group);
    // Hidden, they still take up grid row 2 below the UDP and ONVIF rows.
    zeph->hide();
    ternSeries->hide();

    auto* boxes = new QGridLayout(group);
    boxes->addWidget(m_udp, 0, 0);
    boxes->addWidget(m_udpDeep, 0, 1);
    boxes->addWidget(m_onvif, 1, 0);
    boxes->addWidget(m_onvifDeep, 1, 1);
    boxes->addWidget(zeph, 2, 0);
    boxes->addWidget(ternSeries, 2, 1);

    auto* speedLabel = new QLabel(UiText("NVR", "Scan Speed", u"Scan Speed"), this);
    speedLabel->setObjectName(ObjectName(kSpeedLabelId));
    m_speed = new QComboBox(this);
    m_speed->setObjectName(ObjectName(kSpeedId));
    m_speed->addItem(UiText("Backup", "RDO_EffHeigh", u"High"), static_cast<int>(ScanSpeed::High));
    m_speed->addItem(UiText("Backup", "RDO_EffMed", u"Med"), static_cast<int>(ScanSpeed::Med));
    m_speed->addItem(UiText("Backup", "RDO_EffLow", u"Low"), static_cast<int>(ScanSpeed::Low));
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(speedLabel);
    speedRow->addWidget(m_speed, 1);

    m_noShow = NewCheckBox(kNoShowBoxId, TavrinText("NOSHOW_AGAIN", u"Do not show this page again"), this);

    auto* ok = new QPushButton(TavrinText("IDS_OK", u"OK"), this);
    ok->setObjectName(ObjectName(kOkId));
    ok->setDefault(true);
    auto* cancel = new QPushButton(TavrinText("IDS_CANCEL", u"Cancel"), this);
    cancel->setObjectName(ObjectName(kCancelId));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* page = new QVBoxLayout(this);
    page->addWidget(group);
    page->addLayout(speedRow);
    page->addWidget(m_noShow);
    page->addLayout(buttons);

    // The starting state is set before the links are connected, so these calls set the boxes
    // directly rather than through the toggled handlers.
    ShowTypeAndDeep(m_udp, m_udpDeep, initial.udp, initial.udpDeep);
    ShowTypeAndDeep(m_onvif, m_onvifDeep, initial.onvif, initial.onvifDeep);
    LinkDeepBox(m_udp, m_udpDeep);
    LinkDeepBox(m_onvif, m_onvifDeep);
    // Hidden ONVIF boxes keep their initial state, and choices() still reports that state.
    if (!productionLine) {
        m_onvif->hide();
        m_onvifDeep->hide();
    }
    // A speed the page does not offer is shown, and then taken, as Med.
    const bool knownSpeed =
        initial.speed >= static_cast<int>(ScanSpeed::High) && initial.speed <= static_cast<int>(ScanSpeed::Low);
    // A speed outside High..Low, such as a value past Low, selects Med. A known speed is used
    // directly as the item index, so it picks its own entry only while the items stay in the order
    // their values run: High, Med, Low.
    m_speed->setCurrentIndex(knownSpeed ? initial.speed : static_cast<int>(ScanSpeed::Med));
    m_noShow->setChecked(initial.dontShowAgain);
}

ScanTypeChoices CScanTypePage::choices() const
{
    ScanTypeChoices result;
    result.udp = m_udp->isChecked();
    // A deep flag counts only with its type ticked. This is a second guard besides the link that
    // clears the box.
    result.udpDeep = result.udp && m_udpDeep->isChecked();
    result.onvif = m_onvif->isChecked();
    result.onvifDeep = result.onvif && m_onvifDeep->isChecked();
    // The speed comes from the item's data, not from its position in the list.
    result.speed = m_speed->currentData().toInt();
    result.dontShowAgain = m_noShow->isChecked();
    return result;
}
