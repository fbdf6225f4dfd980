// The batch dialogs' shared frame: selection count, Start, the 500 ms timer's one summary,
// the Update Failed List and its re-run of the checked devices only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "gui_test_support.h"
#include "support/fake_device_http.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"
#include "ui/batch/batch_ip_setting_dlg.h"
#include "ui/batch/fw_update_dlg.h"
#include "ui/batch/osd_switch_dlg.h"
#include "ui/batch/re_update_dlg.h"
#include "ui/batch/sddp_setup_dlg.h"
#include "ui/batch/set_as_default_dlg.h"
#include "ui/batch/set_user_param.h"
#include "ui/batch/time_adjust_dlg.h"
#include "ui/batch/zeph_batch_setting_dlg.h"
#include "ui/batch/zeph_default_dlg.h"

namespace {

// A recorder at 10.77.0.last whose last MAC byte is the same number, so devices built with
// different numbers differ. HTTP port is 80, model code is 9992, and the kind stays 0.
DeviceRecord Recorder(uint8_t last)
{
    DeviceRecord device{};
    device.ipv4Address[0] = 10;
    device.ipv4Address[1] = 77;
    device.ipv4Address[3] = last;
    device.mac[5] = last;
    device.httpPort = 80;
    device.modelCode = 9992;
    return device;
}

// QTest::qWait keeps the event loop running while polling, so calls that workers queue on the
// window thread still run. Returns false if the condition still fails after about maxMs.
template <typename Condition> bool WaitFor(Condition condition, int maxMs = 5000)
{
    for (int waited = 0; waited < maxMs && !condition(); waited += 20)
        QTest::qWait(20);
    return condition();
}

TEST(BatchDialogTest, OpensWithTheSelectionCountOrNoSelection)
{
    FakeDeviceHttp http;
    CSetZEPHDefaultDlg none({}, http, FastClock());
    none.show();
    // The 600 ms wait lets the 500 ms timer fire at least once before Start (control 1) is
    // checked.
    QTest::qWait(600);
    EXPECT_FALSE(Control<QPushButton>(&none, 1)->isEnabled());
    EXPECT_EQ(Control<QLabel>(&none, 1422)->text(), QStringLiteral("No Select Item"));
    EXPECT_EQ(Control<QLineEdit>(&none, 1417)->text(), QStringLiteral("admin"));
    EXPECT_EQ(Control<QLabel>(&none, 1412)->text(), QStringLiteral("Username:"));
    EXPECT_EQ(Control<QLineEdit>(&none, 1418)->echoMode(), QLineEdit::Password);
    // The eye button switches the password field from hidden to plain echo.
    Control<QPushButton>(&none, 1474)->click();
    EXPECT_EQ(Control<QLineEdit>(&none, 1418)->echoMode(), QLineEdit::Normal);

    CSetZEPHDefaultDlg two({Recorder(2), Recorder(3)}, http, FastClock());
    EXPECT_EQ(Control<QLabel>(&two, 1422)->text(), QStringLiteral("Select 2 Items to Update..."));
}

// Both recorders fail; the Update Failed List shows both checked; with the second unchecked,
// "Update" runs the first alone (two more posts); the second offer is cancelled.
TEST(BatchDialogTest, FailedDevicesAreOfferedAgainAndOnlyTheCheckedOnesRun)
{
    FakeDeviceHttp http;
    // Every request gets a 500 reply, so every device fails.
    http.replyText = "HTTP/1.1 500 Internal Server Error\r\n\r\n";
    CSetZEPHDefaultDlg dialog({Recorder(2), Recorder(3)}, http, FastClock());
    dialog.show();
    int offers = 0;
    QStringList firstRows;
    // Runs once for each Update Failed List. The first time it checks that both rows are ticked,
    // unticks the second and clicks Update. The second time it expects one row and cancels with
    // button 2.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        auto* list = Control<QListWidget>(modal, 1427);
        ASSERT_NE(list, nullptr);
        ++offers;
        if (offers == 1) {
            for (int row = 0; row < list->count(); ++row) {
                firstRows << list->item(row)->text();
                EXPECT_EQ(list->item(row)->checkState(), Qt::Checked);
            }
            list->item(1)->setCheckState(Qt::Unchecked);
            // Re-armed before Update is clicked, so the list that the re-run opens is caught too.
            WhenModalOpens(answer);
            Control<QPushButton>(modal, 1)->click();
        } else {
            EXPECT_EQ(list->count(), 1);
            Control<QPushButton>(modal, 2)->click();
        }
    };
    WhenModalOpens(answer);
    Control<QPushButton>(&dialog, 1)->click();
    ASSERT_TRUE(WaitFor([&] { return offers == 2; }));
    EXPECT_EQ(firstRows, (QStringList{QStringLiteral("10.77.0.2"), QStringLiteral("10.77.0.3")}));
    const auto noted = http.Requests();
    // Six posts in all: two for each of the two devices on the first run, then two for the one
    // device left ticked.
    ASSERT_EQ(noted.size(), 6u);
    EXPECT_EQ(noted[4].request.host, "10.77.0.2");
    EXPECT_EQ(noted[5].request.host, "10.77.0.2");
    // After the cancelled offer, the dialog keeps no devices.
    EXPECT_TRUE(dialog.devices().empty());
}

DeviceRecord Camera(uint16_t port)
{
    DeviceRecord device{};
    device.ipv4Address[0] = 127;
    device.ipv4Address[3] = 1;
    device.httpPort = port;
    device.modelCode = 100;
    device.deviceKind = 107;
    return device;
}

TEST(FirmwareDialogTest, KindListForCamerasAndACancelledFileDialog)
{
    FakeDeviceHttp http;
    CFWUpdateDlg camera({Camera(1)}, http, FastClock(), u"Tavrin");
    EXPECT_EQ(camera.windowTitle(), QStringLiteral("Firmware Update"));
    EXPECT_FALSE(Control<QComboBox>(&camera, 1460)->isHidden());
    EXPECT_EQ(Control<QComboBox>(&camera, 1460)->count(), 3);
    EXPECT_FALSE(Control<QCheckBox>(&camera, 1465)->isHidden());
    DeviceRecord recorder = Camera(1);
    recorder.modelCode = 9986;
    // The same dialog with a recorder's model code hides the kind list.
    CFWUpdateDlg tool({recorder}, http, FastClock(), u"Tavrin");
    EXPECT_TRUE(Control<QComboBox>(&tool, 1460)->isHidden());

    // Cancelling the file dialog brings Start and Exit back; the first time no file was used.
    QStringList asked;
    QString answer;
    // The chooser records the last path it is given and returns an empty answer, which the dialog
    // treats as a cancel.
    camera.SetFileChooser([&](bool, const QString& last) {
        asked << last;
        return answer;
    });
    Control<QPushButton>(&camera, 1045)->click();
    EXPECT_TRUE(Control<QPushButton>(&camera, 1045)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&camera, 1046)->isEnabled());
    // The chooser is called once, with an empty last path because no file had been chosen yet.
    EXPECT_EQ(asked, QStringList{QString()});
}

// Exit while six workers upload to devices that stopped taking bytes: the dialog stops them,
// waits for them, and goes promptly; nothing touches it afterwards.
TEST(FirmwareDialogTest, ExitInMidUploadReturnsPromptly)
{
    const std::string file = testing::TempDir() + "fw_exit.bin";
    // A 16 MB file, so an upload cannot finish while the server holds the connection without
    // reading.
    std::ofstream(file, std::ios::binary) << std::string(16 * 1024 * 1024, 'z');
    // Each connection pauses for 30 s without taking bytes, so every upload stalls.
    RawServer stuck([](RawConnection& connection) { connection.Pause(30000); });
    FakeDeviceHttp http;
    // Eight devices, while the wait below looks for six FW Update lines in the status.
    std::vector<DeviceRecord> devices(8, Camera(stuck.Port()));
    auto dialog = std::make_unique<CFWUpdateDlg>(devices, http, FastClock(), u"Tavrin");
    dialog->SetFileChooser([&](bool, const QString&) { return QString::fromStdString(file); });
    dialog->show();
    Control<QPushButton>(dialog.get(), 1045)->click();
    auto* status = Control<QLabel>(dialog.get(), 1043);
    ASSERT_TRUE(WaitFor([&] { return status->text().count(QStringLiteral("FW Update")) == 6; }))
        << status->text().toStdString();
    QElapsedTimer timer;
    timer.start();
    // Exit has to stop and wait for the stalled workers. The timer checks that this takes under
    // two seconds, far less than the server's 30 s pause.
    Control<QPushButton>(dialog.get(), 1046)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->run().Running());
    // The dialog is destroyed at once, and the 100 ms wait afterwards lets any late queued call
    // run while the dialog is already gone.
    dialog.reset();
    EXPECT_LT(timer.elapsed(), 2000);
    QTest::qWait(100);
}

TEST(SetAsDefaultDialogTest, TargetTypesForCamerasAndTheKeepNetworkQuestion)
{
    FakeDeviceHttp http;
    // An HTTP/1.0 reply with an OK body counts as success for these dialogs.
    http.replyText = "HTTP/1.0 200 OK\r\n\r\nOK";
    CSetAsDefaultDlg cameras({Camera(1)}, http, FastClock(), u"Tavrin");
    EXPECT_EQ(cameras.windowTitle(), QStringLiteral("Set As Default"));
    auto* types = Control<QComboBox>(&cameras, 1473);
    ASSERT_FALSE(types->isHidden());
    EXPECT_EQ(types->count(), 3);
    EXPECT_EQ(types->itemText(2), QStringLiteral("Camera + Nelt"));
    // The default target type carries data 1.
    EXPECT_EQ(types->currentData().toInt(), 1);

    DeviceRecord recorder = Camera(80);
    recorder.modelCode = 9986;
    recorder.deviceKind = 10001;
    CSetAsDefaultDlg dialog({recorder, recorder}, http, FastClock(), u"Tavrin");
    EXPECT_TRUE(Control<QComboBox>(&dialog, 1473)->isHidden());
    int asked = 0;
    // Answers yes to keeping the network settings and counts how often the question is asked.
    dialog.SetKeepNetworkQuestion([&] {
        ++asked;
        return true;
    });
    // With no summary box, the run ends without a modal that the test would have to close.
    dialog.SetSummaryBox(false);
    dialog.show();
    Control<QPushButton>(&dialog, 1065)->click();
    auto* status = Control<QLabel>(&dialog, 1074);
    ASSERT_TRUE(WaitFor([&] { return status->text().startsWith(QStringLiteral("Update finish!")); }))
        << status->text().toStdString();
    EXPECT_EQ(status->text(), QStringLiteral("Update finish! \nTotal Update 2 devices, Update Failed 0 devices"));
    // Two devices but one question, because it is asked once per run and not once per device.
    EXPECT_EQ(asked, 1) << "asked once per run";
    const auto noted = http.Requests();
    ASSERT_EQ(noted.size(), 2u);
    // The reset request carries the default user and the settings' device password as query
    // parameters.
    EXPECT_EQ(noted[0].request.target, "/cgi-bin/factorydefault_cgi?user=admin&pwd=Kite5678");
}

// Five recorders from .250 would pass .254: "Beyond the limits...", nothing sent, Start back.
TEST(ZephBatchDialogTest, BeyondTheLimitsSendsNothing)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 200 Ok\r\n\r\n";
    const ZephBatchFields fields{QStringLiteral("10.0.0.250"), QStringLiteral("255.255.255.0"),
                                 QStringLiteral("10.0.0.1")};
    std::vector<DeviceRecord> five;
    // Recorders .2 to .6. Given addresses start at .250, so five devices would end at .254, while
    // four end at .253.
    for (uint8_t i = 2; i < 7; ++i)
        five.push_back(Recorder(i));
    CZEPHBatchSettingDlg dialog(five, fields, http, FastClock());
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1421)->text(), QStringLiteral("8.8.8.8"));
    Control<QPushButton>(&dialog, 1)->click();
    // The refusal comes straight from the click, before any worker starts.
    EXPECT_EQ(Control<QLabel>(&dialog, 1422)->text(), QStringLiteral("Beyond the limits..."));
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());
    // The wait gives any worker time to send; the empty request list shows none did.
    QTest::qWait(600);
    EXPECT_TRUE(http.Requests().empty());

    five.pop_back();
    CZEPHBatchSettingDlg four(five, fields, http, FastClock());
    Control<QPushButton>(&four, 1)->click();
    // One request per device, with addresses handed out in order from the first one.
    ASSERT_TRUE(WaitFor([&] { return http.Requests().size() == 4; }));
    EXPECT_NE(http.Requests()[3].body.find("IP=\"10.0.0.253\""), std::string::npos);
}

// A value that is no address stays out of the document: the status says which, nothing is
// sent, Start comes back.
TEST(ZephBatchDialogTest, AValueThatIsNoAddressSendsNothing)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 200 Ok\r\n\r\n";
    // The mask value carries a quote and extra attribute text. The dialog rejects it by field name
    // before building the document.
    const ZephBatchFields fields{QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0\" Evil=\"1"),
                                 QStringLiteral("10.0.0.1")};
    CZEPHBatchSettingDlg dialog({Recorder(2)}, fields, http, FastClock());
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_TRUE(Control<QLabel>(&dialog, 1422)->text().contains(QStringLiteral("subnet mask")));
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());
    QTest::qWait(600);
    EXPECT_TRUE(http.Requests().empty());
}

// Both recorders from .50 fail; "Update" in the Update Failed List gives them .52 and .53,
// never .50 and .51 a second time.
TEST(ZephBatchDialogTest, TheUpdateFailedListReRunNeverResendsAnAddress)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 500 Internal Server Error\r\n\r\n";
    const ZephBatchFields fields{QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0"),
                                 QStringLiteral("10.0.0.1")};
    CZEPHBatchSettingDlg dialog({Recorder(2), Recorder(3)}, fields, http, FastClock());
    dialog.show();
    int offers = 0;
    // Clicks Update on the first Update Failed List and Cancel on the second.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        if (++offers == 1) {
            WhenModalOpens(answer);
            Control<QPushButton>(modal, 1)->click();
        } else {
            Control<QPushButton>(modal, 2)->click();
        }
    };
    WhenModalOpens(answer);
    Control<QPushButton>(&dialog, 1)->click();
    ASSERT_TRUE(WaitFor([&] { return offers == 2; }));
    const auto noted = http.Requests();
    // Four requests, one per device on each of the two runs. The re-run continues from the next
    // unused address.
    ASSERT_EQ(noted.size(), 4u);
    for (size_t i = 0; i < noted.size(); ++i) {
        // Request i must carry 10.0.0.(50 + i), so request 2 has .52 and request 3 has .53.
        const std::string address = "IP=\"10.0.0." + std::to_string(50 + i) + "\"";
        EXPECT_NE(noted[i].body.find(address), std::string::npos) << address;
    }
}

// Time adjust, OSD and SDDP: the second of three devices failing stops the time run with no
// failed list and the detail panel emptied; OSD answered No sends 0s and counts every device;
// SDDP Disable sends flag 0, counts every row and keeps the devices for another Start.
DeviceRecord Kind(uint8_t last, uint32_t kind, uint16_t model)
{
    // A recorder with its kind and model code replaced.
    DeviceRecord device = Recorder(last);
    device.deviceKind = kind;
    device.modelCode = model;
    return device;
}

TimeAdjustValues FixedTime()
{
    TimeAdjustValues values;
    // A fixed local moment makes the clock request's target predictable. The ONVIF setter returns
    // a default Outcome without contacting anything.
    values.localTime = [] { return LocalMoment{2026, 3, 1, 9, 5, 7, 3600}; };
    values.onvif = [](const OnvifTarget&, const std::stop_token&) { return Outcome{}; };
    return values;
}

TEST(ClockSwitchDialogsTest, TimeAdjustStopsAtTheFirstFailure)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 200 OK\r\n\r\n";
    int cleared = 0;
    // The last argument is the callback that empties the detail panel; the test counts its calls.
    CTimeAdjustDlg dialog({Kind(2, 107, 100), Kind(3, 106, 23), Kind(4, 107, 100)}, http, FastClock(),
                          [&cleared] { ++cleared; });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time Adjust"));
    EXPECT_EQ(Control<QLabel>(&dialog, 1070)->text(), QStringLiteral("Select 3 Items to Update..."));
    dialog.SetValuesSource(FixedTime);
    // Message boxes are off, so the failure stops the run without a modal.
    dialog.SetMessageBoxes(false);
    dialog.show();
    Control<QPushButton>(&dialog, 1067)->click();
    ASSERT_TRUE(WaitFor([&] { return cleared == 1; }));
    // Stopping at the second device shows 1/3 and that device's address and port.
    EXPECT_EQ(Control<QLabel>(&dialog, 1070)->text(),
              QStringLiteral("1/3\nIP:10.77.0.3\nPort:80\nSet As Default is Fail..."));
    QTest::qWait(600);
    // An Update Failed List would be the active modal here; it is closed if present so the test
    // can still end.
    QWidget* offered = QApplication::activeModalWidget();
    EXPECT_EQ(offered, nullptr) << "no Update Failed List";
    if (offered != nullptr)
        offered->close();
    // Only the first device's request is sent, because the run ends at the second device.
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].request.target, "/setclock?Time=9:5:7&Date=2026/3/1");
    // After the stop, Start stays disabled and Exit is enabled.
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1067)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1068)->isEnabled());
}

TEST(ClockSwitchDialogsTest, OsdAnsweredNoAndSddpDisable)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.0 200 OK\r\n\r\nOK";
    // Two recorders and one camera. The status reports three finished and one skipped.
    COSDSwitchDlg osd({Kind(2, 10001, 9986), Kind(3, 107, 100), Kind(4, 10001, 9986)}, http, FastClock());
    // The show question is answered No, so the title, time and date values are all sent as 0.
    osd.SetShowQuestion([] { return false; });
    osd.show();
    Control<QPushButton>(&osd, 1065)->click();
    auto* status = Control<QLabel>(&osd, 1074);
    ASSERT_TRUE(WaitFor([&] {
        return status->text() == QStringLiteral(" 3 Items finished to Update\nSkipped 1 (nothing to set on them)");
    })) << status->text().toStdString();
    // Two requests are recorded, and the second carries the three zero values.
    ASSERT_EQ(http.Requests().size(), 2u);
    EXPECT_NE(http.Requests()[1].request.target.find("&TitleValue=0&TimeValue=0&DateValue=0"), std::string::npos);

    FakeDeviceHttp sddpHttp;
    sddpHttp.replyText = "HTTP/1.0 200 OK\r\n\r\nOK";
    CSDDPSetup sddp({Kind(2, 107, 100), Kind(3, 10001, 9986)}, sddpHttp, FastClock());
    auto* choice = Control<QComboBox>(&sddp, 1401);
    // Two choices with default data 1; index 0 is the Disable choice that sends flag 0.
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->currentData().toInt(), 1);
    choice->setCurrentIndex(0);
    sddp.show();
    Control<QPushButton>(&sddp, 1)->click();
    auto* sddpStatus = Control<QLabel>(&sddp, 1402);
    ASSERT_TRUE(WaitFor([&] {
        return sddpStatus->text() == QStringLiteral("Update process Finish... 2\nSkipped 1 (nothing to set on them)");
    })) << sddpStatus->text().toStdString();
    // One request, because the second device has nothing to set.
    ASSERT_EQ(sddpHttp.Requests().size(), 1u);
    EXPECT_EQ(sddpHttp.Requests()[0].request.target, "/apply.cgi?action=sddp_apply&Sddp_Flag=0");
    // Start comes back within 4 s, and a second click runs the same devices again.
    ASSERT_TRUE(WaitFor([&] { return Control<QPushButton>(&sddp, 1)->isEnabled(); }, 4000));
    Control<QPushButton>(&sddp, 1)->click();
    ASSERT_TRUE(WaitFor([&] { return sddpHttp.Requests().size() == 2; })) << "the same devices again";
}

// Pictures of the batch dialogs for docs/ (tools/window-screenshot sets the folder).
TEST(BatchDialogScreenshots, Save)
{
    // Without the variable the test is skipped, so ordinary runs write no files.
    const char* folder = std::getenv("TAVRIN_BATCH_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "TAVRIN_BATCH_SCREENSHOTS names no folder";
    const QString out = QString::fromLocal8Bit(folder) + QLatin1Char('/');
    FakeDeviceHttp http;

    const std::string file = testing::TempDir() + "fw_shot.bin";
    // A 64 MB file read slowly by the server, so the uploads are still running when the picture is
    // taken.
    std::ofstream(file, std::ios::binary) << std::string(64 * 1024 * 1024, 's');
    RawServer slow([](RawConnection& connection) { connection.ReadPaced(64 * 1024 * 1024, 64 * 1024, 20); });
    std::vector<DeviceRecord> cameras;
    for (uint8_t i = 0; i < 8; ++i)
        cameras.push_back(Camera(slow.Port()));
    CFWUpdateDlg firmware(cameras, http, FastClock(), u"Tavrin");
    firmware.SetFileChooser([&](bool, const QString&) { return QString::fromStdString(file); });
    firmware.resize(420, 300);
    firmware.show();
    Control<QPushButton>(&firmware, 1045)->click();
    auto* status = Control<QLabel>(&firmware, 1043);
    ASSERT_TRUE(WaitFor([&] { return status->text().count(QStringLiteral("FW Update")) == 6; }));
    // An extra 700 ms lets the 500 ms timer refresh the status before the grab.
    QTest::qWait(700);
    EXPECT_TRUE(firmware.grab().save(out + QStringLiteral("firmware-update.png"), "PNG"));
    // Exit stops the uploads before the next dialog is shown.
    Control<QPushButton>(&firmware, 1046)->click();

    CSetAsDefaultDlg reset({Camera(80), Camera(80)}, http, FastClock(), u"Tavrin");
    reset.resize(420, 260);
    reset.show();
    QTest::qWait(100);
    EXPECT_TRUE(reset.grab().save(out + QStringLiteral("set-as-default.png"), "PNG"));

    CZEPHBatchSettingDlg zeph(
        {Recorder(2), Recorder(3)},
        {QStringLiteral("10.77.0.50"), QStringLiteral("255.255.255.0"), QStringLiteral("10.77.0.254")}, http,
        FastClock());
    zeph.resize(420, 320);
    zeph.show();
    QTest::qWait(100);
    EXPECT_TRUE(zeph.grab().save(out + QStringLiteral("zeph-batch-setting.png"), "PNG"));

    DeviceRecord lobby = Kind(20, 107, 100);
    std::snprintf(lobby.name, sizeof lobby.name, "Lobby");
    // The mask and gateway fill the first device's network fields for the picture.
    const uint8_t mask[4] = {255, 255, 255, 0};
    const uint8_t gateway[4] = {10, 77, 0, 254};
    std::memcpy(lobby.subnetMask, mask, 4);
    std::memcpy(lobby.gateway, gateway, 4);
    BatchIpOpening opening;
    opening.user = u"admin";
    opening.password = u"Kite5678";
    CBatchIPSettingDlg batchIp({lobby, Kind(21, 107, 100), Kind(22, 107, 100)}, opening, http, FastClock());
    batchIp.resize(420, 480);
    batchIp.show();
    QTest::qWait(100);
    EXPECT_TRUE(batchIp.grab().save(out + QStringLiteral("batch-ip-setting.png"), "PNG"));

    // The Update Failed List opens with three recorders and no run behind it.
    CReUpdateDlg again({Recorder(2), Recorder(3), Recorder(4)});
    again.show();
    QTest::qWait(100);
    EXPECT_TRUE(again.grab().save(out + QStringLiteral("update-failed-list.png"), "PNG"));

    DeviceRecord webOn8080 = Kind(32, 107, 100);
    webOn8080.httpPort = 8080;
    // The third device's port 8080 shows in the list next to the other two devices' port 80.
    SetUserParam setUser({Kind(30, 109, 109), Kind(31, 107, 100), webOn8080}, QStringLiteral("installer"), QString(),
                         http, FastClock());
    setUser.resize(420, 320);
    setUser.show();
    QTest::qWait(100);
    EXPECT_TRUE(setUser.grab().save(out + QStringLiteral("set-user-account.png"), "PNG"));
    CTimeAdjustDlg time({Kind(2, 107, 100), Kind(3, 109, 55)}, http, FastClock(), {});
    time.resize(420, 260);
    time.show();
    QTest::qWait(100);
    EXPECT_TRUE(time.grab().save(out + QStringLiteral("time-adjust.png"), "PNG"));

    COSDSwitchDlg osd({Kind(2, 10001, 9986), Kind(3, 10001, 9986)}, http, FastClock());
    osd.resize(420, 260);
    osd.show();
    QTest::qWait(100);
    EXPECT_TRUE(osd.grab().save(out + QStringLiteral("osd-switch.png"), "PNG"));

    // Three devices of different kinds and models for the SDDP picture.
    CSDDPSetup sddp({Kind(2, 107, 100), Kind(3, 109, 55), Kind(4, 107, 120)}, http, FastClock());
    sddp.resize(420, 280);
    sddp.show();
    QTest::qWait(100);
    EXPECT_TRUE(sddp.grab().save(out + QStringLiteral("sddp-switch.png"), "PNG"));
}

}  // namespace
