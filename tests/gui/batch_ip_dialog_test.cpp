// The Batch IP Setting dialog: filled from the first device, the boxes that exclude each
// other, what is refused before anything is sent, the countdown, the account dialog's turn,
// the summary with the skipped addresses, and a re-run that never repeats an address.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <map>
#include <mutex>

#include "batch/address_in_use.h"
#include "discovery/store/device_row_text.h"
#include "gui_test_support.h"
#include "support/fake_device_http.h"
#include "support/fake_network.h"
#include "support/test_clocks.h"
#include "ui/batch/batch_ip_setting_dlg.h"

namespace {

namespace Id = BatchIpId;

DeviceRecord Camera(uint8_t id, uint16_t sourceKind = SourceKind::kUdpReply)
{
    // Value-initialised, so every byte not set below is zero: gateway byte 2, MAC bytes 1 to 4,
    // and every other field.
    DeviceRecord device{};
    const uint8_t address[4] = {10, 77, 0, id};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::copy(std::begin(mask), std::end(mask), device.subnetMask);
    device.gateway[0] = 10;
    device.gateway[1] = 77;
    device.gateway[3] = 254;
    device.mac[0] = 0x0a;
    device.mac[5] = id;
    device.httpPort = 8080;
    device.sourceKind = sourceKind;
    device.modelCode = 100;
    device.deviceKind = 7;
    // snprintf cuts the text to the buffer and terminates it; the longest it writes here is
    // "Cam-255".
    std::snprintf(device.name, sizeof device.name, "Cam-%u", id);
    return device;
}

// Answers the dialog's address checks from a map keyed by dotted text. An address that is not in
// the map gets a default AddressPresence, and the third test expects such an address to be given
// out (.252, .253).
class Probe final : public AddressProbe {
public:
    AddressPresence Look(const Ipv4& address, Clock&, const std::stop_token&) override
    {
        // The mutex orders Look's reads of the map with writes made under the same lock, whichever
        // thread the dialog calls Look from.
        std::lock_guard<std::mutex> guard(lock);
        const auto found = answering.find(DottedText(address.data()));
        return found == answering.end() ? AddressPresence{} : found->second;
    }
    std::mutex lock;
    std::map<std::string, AddressPresence> answering;
};

// Polls every 20 ms through QTest::qWait, so the dialog's events and timers keep running, for at
// most maxMs (8000 ms gives 400 polls). It returns the condition's value after the loop, so a
// success on the last poll still counts.
template <typename Condition> bool WaitFor(Condition condition, int maxMs = 8000)
{
    for (int waited = 0; waited < maxMs && !condition(); waited += 20)
        QTest::qWait(20);
    return condition();
}

// The user shown in the dialog's user edit comes from here. Port 81 is what the first test expects
// for an HTTPS device, in place of that device's own 8080.
BatchIpOpening Opening()
{
    BatchIpOpening opening;
    opening.user = u"operator";
    opening.password = u"Kite5678";
    opening.httpPort = 81;
    return opening;
}

// The set commands' new addresses (bytes 10 to 13 of an Ipv4Address element are not at a fixed
// place, so the dialog's record of what it gave is compared with what went out by count).
size_t SetCommands(FakeNetwork& network)
{
    // Counts everything the fake network recorded as sent, so the tests' expected counts assume
    // that set commands are the only traffic in a run.
    return network.Sent().size();
}

struct Lab {
    FakeNetwork network{FastClock()};
    Probe probe;
    FakeDeviceHttp http;
    Lab() { network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("eth0", {10, 77, 0, 1})}; }
};

TEST(BatchIpDialogTest, OpensFilledFromTheFirstDeviceAndDhcpAndTheAccountDialogExcludeEachOther)
{
    FakeDeviceHttp http;
    // The edits are filled from the first record, Camera(11). The second record only counts toward
    // the status text's "2 Items".
    CBatchIPSettingDlg dialog({Camera(11), Camera(12)}, Opening(), http, FastClock());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch IP Setting"));
    EXPECT_EQ(Control<QPushButton>(&dialog, Id::kStart)->text(), QStringLiteral("Set"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, Id::kName)->text(), QStringLiteral("Cam-11"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, Id::kAddress)->text(), QStringLiteral("10.77.0.11"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, Id::kMask)->text(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, Id::kGateway)->text(), QStringLiteral("10.77.0.254"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, Id::kPort)->text(), QStringLiteral("8080"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, Id::kUser)->text(), QStringLiteral("operator"));
    EXPECT_EQ(Control<QLabel>(&dialog, Id::kStatus)->text(), QStringLiteral("Select 2 Items to Update..."));
    for (int id : {Id::kNameBox, Id::kAddressBox, Id::kMaskBox, Id::kGatewayBox, Id::kInUseCheck})
        EXPECT_TRUE(Control<QCheckBox>(&dialog, id)->isChecked()) << id;
    EXPECT_FALSE(Control<QCheckBox>(&dialog, Id::kPortBox)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&dialog, Id::kAuthentication)->isChecked());
    EXPECT_EQ(Control<QCheckBox>(&dialog, Id::kInUseCheck)->text(), QStringLiteral("Skip addresses already in use"));

    // Unchecking a field's box disables that field's edit.
    Control<QCheckBox>(&dialog, Id::kNameBox)->setChecked(false);
    EXPECT_FALSE(Control<QLineEdit>(&dialog, Id::kName)->isEnabled());
    auto* dhcp = Control<QCheckBox>(&dialog, Id::kDhcp);
    auto* account = Control<QCheckBox>(&dialog, Id::kAccount);
    // Checking the account box after DHCP clears DHCP, and checking DHCP again clears the account
    // box, so at most one of the two stays checked.
    dhcp->setChecked(true);
    account->setChecked(true);
    EXPECT_FALSE(dhcp->isChecked());
    dhcp->setChecked(true);
    EXPECT_FALSE(account->isChecked());

    // An HTTPS device shows the port the main window passed.
    DeviceRecord https = Camera(13);
    https.deviceKind = 9983;
    CBatchIPSettingDlg secure({https}, Opening(), http, FastClock());
    EXPECT_EQ(Control<QLineEdit>(&secure, Id::kPort)->text(), QStringLiteral("81"));
}

TEST(BatchIpDialogTest, NothingIsSentWithoutTheAccountForToolDevicesOrAfterNoToALongName)
{
    Lab lab;
    // The second record comes from the tool. With authentication unchecked, Set is refused with
    // the message below, and both buttons stay enabled.
    CBatchIPSettingDlg dialog({Camera(11), Camera(12, SourceKind::kTool)}, Opening(), lab.http, FastClock());
    dialog.SetSurroundings(lab.network, lab.probe);
    QStringList messages;
    dialog.SetMessageBox([&](const QString& text) { messages << text; });
    int asked = 0;
    dialog.SetLongNameQuestion([&] {
        ++asked;
        return false;
    });
    dialog.show();
    Control<QPushButton>(&dialog, Id::kStart)->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please CHECK the authentication")});
    EXPECT_TRUE(Control<QPushButton>(&dialog, Id::kStart)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&dialog, Id::kExit)->isEnabled());

    Control<QCheckBox>(&dialog, Id::kAuthentication)->setChecked(true);
    // "é" takes two UTF-8 bytes, so 33 characters make 34 bytes. This is what triggers the
    // long-name question, which shows the limit is counted in bytes.
    Control<QLineEdit>(&dialog, Id::kName)->setText(QString::fromUtf8("\xc3\xa9") + QString(32, QLatin1Char('a')));
    Control<QPushButton>(&dialog, Id::kStart)->click();
    EXPECT_EQ(asked, 1) << "a name of 34 UTF-8 bytes is asked about";
    EXPECT_TRUE(Control<QPushButton>(&dialog, Id::kStart)->isEnabled());
    // Gives any background send time to show up before checking that nothing went out.
    QTest::qWait(100);
    EXPECT_EQ(SetCommands(lab.network), 0u);
    EXPECT_TRUE(lab.http.Requests().empty());
}

// Three cameras from .250 with .251 held by another host: the countdown shows, the account
// dialog gets the re-addressed cameras, and only then the summary lists the skipped address.
TEST(BatchIpDialogTest, CountdownThenTheAccountDialogThenTheSummaryWithTheSkippedAddress)
{
    Lab lab;
    // .251 answers as in use by another MAC, so a run from .250 gives .250, .252 and .253 and
    // reports .251 as skipped.
    lab.probe.answering["10.77.0.251"] = {true, MacAddress{2, 0, 0, 0, 0, 9}};
    std::vector<DeviceRecord> accountDevices;
    bool summaryBeforeAccount = false;
    BatchIpOpening opening = Opening();
    CBatchIPSettingDlg* shown = nullptr;
    // Records the devices handed over and whether the summary was already in the status label at
    // that moment. It reads the status through shown, which is set once the dialog exists.
    opening.openAccountDialog = [&](std::vector<DeviceRecord> devices) {
        accountDevices = std::move(devices);
        summaryBeforeAccount = Control<QLabel>(shown, Id::kStatus)->text().startsWith(QStringLiteral("Update finish"));
    };
    CBatchIPSettingDlg dialog({Camera(11), Camera(12), Camera(13)}, std::move(opening), lab.http, FastClock());
    shown = &dialog;
    dialog.SetSurroundings(lab.network, lab.probe);
    dialog.SetSummaryBox(false);
    dialog.show();
    Control<QLineEdit>(&dialog, Id::kAddress)->setText(QStringLiteral("10.77.0.250"));
    // With the account box checked, openAccountDialog is called with the re-addressed devices once
    // the run ends.
    Control<QCheckBox>(&dialog, Id::kAccount)->setChecked(true);
    Control<QPushButton>(&dialog, Id::kStart)->click();
    auto* status = Control<QLabel>(&dialog, Id::kStatus);
    EXPECT_TRUE(WaitFor([&] { return status->text().contains(QStringLiteral("new addresses... ")); }))
        << "the countdown shows while the devices settle: " << status->text().toStdString();
    EXPECT_TRUE(Control<QPushButton>(&dialog, Id::kExit)->isEnabled()) << "the window stays usable";
    // The summary must come after the account dialog's turn, which summaryBeforeAccount checks
    // next.
    ASSERT_TRUE(WaitFor([&] { return status->text().startsWith(QStringLiteral("Update finish")); }));
    EXPECT_FALSE(summaryBeforeAccount);
    ASSERT_EQ(accountDevices.size(), 3u);
    EXPECT_EQ(AddressText(accountDevices[0]), "10.77.0.250");
    EXPECT_EQ(AddressText(accountDevices[1]), "10.77.0.252");
    EXPECT_EQ(AddressText(accountDevices[2]), "10.77.0.253");
    EXPECT_EQ(status->text(),
              QStringLiteral("Update finish! \nTotal Update 3 devices.\nIn use, not given: 10.77.0.251"));
    EXPECT_EQ(SetCommands(lab.network), 3u);
}

// Six cameras from .250: the sixth fails and is offered again; its re-run does not give it an
// address the first run gave out, so it fails again and nothing more is sent.
TEST(BatchIpDialogTest, TheUpdateFailedListReRunNeverRepeatsAnAddress)
{
    Lab lab;
    std::vector<DeviceRecord> cameras;
    for (uint8_t i = 11; i <= 16; ++i)
        cameras.push_back(Camera(i));
    CBatchIPSettingDlg dialog(cameras, Opening(), lab.http, FastClock());
    dialog.SetSurroundings(lab.network, lab.probe);
    dialog.SetSummaryBox(false);
    // A settle time of zero for any device count, so each run ends without waiting through a
    // countdown.
    dialog.SetSettleMs([](size_t) { return int64_t{0}; });
    dialog.show();
    Control<QLineEdit>(&dialog, Id::kAddress)->setText(QStringLiteral("10.77.0.250"));
    // Unchecked, so this run gives addresses without skipping any that are in use.
    Control<QCheckBox>(&dialog, Id::kInUseCheck)->setChecked(false);
    int offers = 0;
    // A std::function so that it can arm itself again. On the first offer it re-registers before
    // clicking button 1, because the re-run's list can open as soon as the click is handled. On
    // the second offer it clicks button 2 and arms nothing.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        auto* list = Control<QListWidget>(modal, 1427);
        ASSERT_NE(list, nullptr);
        // Each offer lists one device: the sixth, which failed.
        EXPECT_EQ(list->count(), 1);
        if (++offers == 1) {
            WhenModalOpens(answer);
            Control<QPushButton>(modal, 1)->click();
        } else {
            Control<QPushButton>(modal, 2)->click();
        }
    };
    WhenModalOpens(answer);
    Control<QPushButton>(&dialog, Id::kStart)->click();
    ASSERT_TRUE(WaitFor([&] { return offers == 2; }));
    // Five commands in all: one per camera that got an address in the first run, and none for the
    // sixth in either run.
    EXPECT_EQ(SetCommands(lab.network), 5u);
}

}  // namespace
