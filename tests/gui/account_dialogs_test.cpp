// Set User Account (SetUserParam), its button in Other Functions, and the drag of the
// selected devices.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>

#include "gui_test_support.h"
#include "support/fake_device_http.h"
#include "support/test_clocks.h"
#include "ui/batch/set_user_param.h"
#include "ui/main/device_drag.h"
#include "ui/main/other_func_dlg.h"

namespace {

// A device at 10.77.0.last on HTTP port 80, with the model code and kind each test needs. The
// third octet stays 0, so Device(2, ...) is 10.77.0.2.
DeviceRecord Device(uint8_t last, uint16_t modelCode, uint32_t kind)
{
    DeviceRecord device{};
    std::strcpy(device.name, "Dev");
    device.ipv4Address[0] = 10;
    device.ipv4Address[1] = 77;
    device.ipv4Address[3] = last;
    device.httpPort = 80;
    device.modelCode = modelCode;
    device.deviceKind = kind;
    return device;
}

// Polls every 20 ms while Qt runs its events, so results that workers post to the window thread
// can arrive. It returns the condition's last value, which is false once about maxMs have passed.
template <typename Condition> bool WaitFor(Condition condition, int maxMs = 5000)
{
    for (int waited = 0; waited < maxMs && !condition(); waited += 20)
        QTest::qWait(20);
    return condition();
}

TEST(SetUserParamTest, OpensWithTheDevicesAndTheRules)
{
    FakeDeviceHttp http;
    SetUserParam cameras({Device(2, 100, 107), Device(3, 100, 107)}, QStringLiteral("installer"),
                         QStringLiteral("secret"), http, FastClock());
    EXPECT_EQ(cameras.windowTitle(), QStringLiteral("Assign Username And Password At First Time Out Of Box"));
    // The device list has one address:port per line, and each line ends in a newline.
    EXPECT_EQ(Control<QPlainTextEdit>(&cameras, 1453)->toPlainText(), QStringLiteral("10.77.0.2:80\n10.77.0.3:80\n"));
    EXPECT_EQ(Control<QLineEdit>(&cameras, 1417)->text(), QStringLiteral("installer"));
    EXPECT_EQ(Control<QLineEdit>(&cameras, 1418)->echoMode(), QLineEdit::Password);
    auto* complex = Control<QCheckBox>(&cameras, 1201);
    EXPECT_TRUE(complex->isChecked());
    EXPECT_TRUE(complex->toolTip().contains(QStringLiteral("More than or equal to 8 characters.")));
    EXPECT_TRUE(Control<QComboBox>(&cameras, 1461)->isHidden());

    // The second dialog opens with an empty user and password. Its device makes the firmware combo
    // visible with three entries.
    SetUserParam recorders({Device(4, 300, 109)}, {}, {}, http, FastClock());
    auto* firmware = Control<QComboBox>(&recorders, 1461);
    EXPECT_FALSE(firmware->isHidden());
    ASSERT_EQ(firmware->count(), 3);
    EXPECT_EQ(firmware->currentText(), QStringLiteral("Firmware version 7728 later"));
    EXPECT_EQ(firmware->itemData(2).toInt(), 0);
}

TEST(SetUserParamTest, ExecuteShowsTheResultsOrRefusesTheAccount)
{
    FakeDeviceHttp http;
    // The fake device answers every request of the run with this reply.
    http.replyText = "HTTP/1.1 200 OK\r\n\r\nSoftware Version=10.0.3\r\npa=0\r\nss=2\r\n";
    SetUserParam dialog({Device(2, 100, 107)}, QStringLiteral("ad:min"), QStringLiteral("Abcd1234"), http, FastClock());
    QStringList warnings;
    // Warnings go into this list instead of a modal box, so the test reads them without a window
    // opening.
    dialog.SetWarningBox([&](const QString& text) { warnings << text; });
    auto* execute = Control<QPushButton>(&dialog, 1454);
    // A user name with a colon is refused before anything is sent, so the fake server records no
    // request.
    execute->click();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Invalid user name!")));
    EXPECT_TRUE(http.Requests().empty());

    Control<QLineEdit>(&dialog, 1417)->setText(QStringLiteral("installer"));
    execute->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultText() == QStringLiteral("  == OK =="); }))
        << dialog.ResultText().toStdString();
    // One device takes two requests; the second one carries the account settings as query
    // parameters.
    ASSERT_EQ(http.Requests().size(), 2u);
    EXPECT_EQ(http.Requests()[1].request.target,
              "/system?user.account0=installer&user.password0=Abcd1234&user.group0=1");

    // With this reply, the next run ends in the Set Ever line for the device.
    http.replyText = "HTTP/1.1 200 OK\r\n\r\npa=1\r\n";
    // Waits for Execute to be enabled again before starting the next run.
    ASSERT_TRUE(WaitFor([&] { return execute->isEnabled(); }));
    execute->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultText() == QStringLiteral("10.77.0.2:80 Set Ever\n"); }))
        << dialog.ResultText().toStdString();
}

TEST(OtherFuncDlgTest, SetUserAccountOpensOrSaysTargetSetFailed)
{
    int opened = 0;
    COtherFuncDlg::Actions actions;
    // The action counts its calls and succeeds only on the first one, so the second click takes
    // the failure path.
    actions.setUserAccount = [&](QWidget*) { return ++opened == 1; };
    COtherFuncDlg dialog(actions);
    auto* button = Control<QPushButton>(&dialog, 1449);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Set User Account"));
    button->click();
    EXPECT_EQ(opened, 1);

    QString said;
    // The hook reads and accepts the message box that the failed action opens, so the modal does
    // not block the test.
    WhenModalOpens([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            said = box->text();
            box->accept();
        }
    });
    button->click();  // no devices this time
    EXPECT_EQ(said, QStringLiteral("Target Set Failed!"));
}

TEST(DeviceDragTest, ThreeFormsOfTheSelectedDevices)
{
    // An empty selection gives no drag data.
    EXPECT_EQ(MakeDeviceDragData({}), nullptr);
    DeviceRecord web = Device(4, 100, 107);
    web.httpPort = 8080;
    const std::unique_ptr<QMimeData> data(MakeDeviceDragData({Device(2, 100, 107), Device(3, 300, 109), web}));
    ASSERT_NE(data, nullptr);
    const QByteArray block = data->data(kDragBlockMimeType);
    ASSERT_EQ(block.size(), 3 * 5532 + 7264);
    EXPECT_EQ(static_cast<uint8_t>(block[80]), 3);
    EXPECT_EQ(std::string(block.constData() + 6240 + 700), "Kite5678") << "the settings' device password";
    // The plain-text form lists one address:port per line, like the dialog's device list.
    EXPECT_EQ(data->data(QStringLiteral("text/plain")), QByteArray("10.77.0.2:80\n10.77.0.3:80\n10.77.0.4:8080\n"));
    EXPECT_EQ(data->text(), QStringLiteral("10.77.0.2:80\n10.77.0.3:80\n10.77.0.4:8080\n"));
    ASSERT_EQ(data->urls().size(), 3);
    // The URL form leaves out port 80 and keeps any other port, as the first and third URLs show.
    EXPECT_EQ(data->urls()[0].toString(), QStringLiteral("http://10.77.0.2"));
    EXPECT_EQ(data->urls()[2].toString(), QStringLiteral("http://10.77.0.4:8080"));
}

}  // namespace
