// The device-type page, the themed message box, the browser setting and the Other Functions
// and About dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/product_version.h"
#include "app/settings_paths.h"
#include "app/settings_store.h"
#include "gui_test_support.h"
#include "ui/main/about_dlg.h"
#include "ui/main/browser_setting.h"
#include "ui/main/other_func_dlg.h"
#include "ui/main/save_log_switch.h"
#include "ui/main/scan_type_page.h"
#include "ui/main/themed_message_box.h"

namespace {

// --- Device-type page -----------------------------------------------------------------------

struct TypeBoxes {
    // Fetches the four type check boxes and the speed box once, so each test checks the same
    // widgets; the first test asserts that all five are non-null before using any of them.
    explicit TypeBoxes(const CScanTypePage& page)
        : udp(Control<QCheckBox>(&page, 1438)), udpDeep(Control<QCheckBox>(&page, 1476)),
          onvif(Control<QCheckBox>(&page, 1439)), onvifDeep(Control<QCheckBox>(&page, 1452)),
          speed(Control<QComboBox>(&page, 1457))
    {
    }
    QCheckBox* udp;
    QCheckBox* udpDeep;
    QCheckBox* onvif;
    QCheckBox* onvifDeep;
    QComboBox* speed;
};

// The page must disable and clear a deep box whose type box is unchecked, both when it is built
// from stored choices and when the type is unticked later; true as the second constructor argument
// keeps the ONVIF boxes visible.
TEST(ScanTypePageTest, OpensWithDeepBoxesFollowingTheirTypes)
{
    ScanTypeChoices initial;
    initial.udp = false;
    initial.udpDeep = true;  // without its type the deep scan cannot stay on
    initial.onvif = true;
    initial.onvifDeep = false;
    // Speed 7 is not one of the combo's entries, and the test expects the page to show "Med" and
    // report 1 for it.
    initial.speed = 7;
    CScanTypePage page(initial, true);
    TypeBoxes boxes(page);
    ASSERT_TRUE(boxes.udp && boxes.udpDeep && boxes.onvif && boxes.onvifDeep && boxes.speed);

    EXPECT_FALSE(boxes.udpDeep->isEnabled());
    EXPECT_FALSE(boxes.udpDeep->isChecked());
    EXPECT_TRUE(boxes.onvif->isChecked());
    EXPECT_TRUE(boxes.onvifDeep->isEnabled());
    EXPECT_FALSE(boxes.onvif->isHidden());
    EXPECT_EQ(boxes.speed->currentText(), QStringLiteral("Med"));
    EXPECT_EQ(page.choices().speed, 1);

    // Re-ticking UDP re-enables its deep box; ticking the deep box and then unticking UDP must
    // clear it again, so choices() below reports udpDeep as false.
    boxes.udp->setChecked(true);
    EXPECT_TRUE(boxes.udpDeep->isEnabled());
    boxes.udpDeep->setChecked(true);
    boxes.udp->setChecked(false);
    EXPECT_FALSE(boxes.udpDeep->isEnabled());
    EXPECT_FALSE(boxes.udpDeep->isChecked());

    boxes.onvifDeep->setChecked(true);
    boxes.speed->setCurrentIndex(0);
    // choices() reads the widgets at the moment it is called, so the ONVIF deep tick and speed
    // index 0 set just above must show up here.
    const ScanTypeChoices taken = page.choices();
    EXPECT_FALSE(taken.udp);
    EXPECT_FALSE(taken.udpDeep);
    EXPECT_TRUE(taken.onvif);
    EXPECT_TRUE(taken.onvifDeep);
    EXPECT_EQ(taken.speed, 0);
}

// With false as the second argument, the ONVIF pair and two further boxes are hidden, while UDP
// and its deep box keep their stored ticked and enabled state.
TEST(ScanTypePageTest, OnvifBoxesHiddenWithoutProductionLine)
{
    ScanTypeChoices initial;
    initial.udp = true;
    initial.udpDeep = true;
    CScanTypePage page(initial, false);
    TypeBoxes boxes(page);
    EXPECT_TRUE(boxes.onvif->isHidden());
    EXPECT_TRUE(boxes.onvifDeep->isHidden());
    EXPECT_TRUE(boxes.udpDeep->isEnabled());
    EXPECT_TRUE(boxes.udpDeep->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&page, 1411)->isHidden());
    EXPECT_TRUE(Control<QCheckBox>(&page, 1440)->isHidden());
}

// --- Themed message box ---------------------------------------------------------------------

TEST(ThemedMessageBoxTest, ReturnsOkForOkAndCancelForCancelOrClose)
{
    // Each case names a way to end the box, the action run on the box once it opens, and the value
    // ThemedMessageBox must return: 1 for OK, 2 for Cancel or for closing.
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        int expected;
    };
    const Case cases[] = {
        {"OK", [](QWidget* box) { Control<QPushButton>(box, 1)->click(); }, 1},
        {"Cancel", [](QWidget* box) { Control<QPushButton>(box, 2)->click(); }, 2},
        {"close box", [](QWidget* box) { box->close(); }, 2},
    };
    // The callback is registered before each call and receives the box once it opens; seen stays
    // null if the call returned without showing a box, which the ASSERT_NE catches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* seen = nullptr;
        WhenModalOpens([&seen, act = c.act](QWidget* box) {
            seen = box;
            act(box);
        });
        EXPECT_EQ(
            ThemedMessageBox(nullptr, QStringLiteral("Tavrin"), QStringLiteral("Stop?"), ThemedBoxType::Question, true),
            c.expected);
        ASSERT_NE(seen, nullptr);
    }
}

// With a sixth argument of 4 and no button pressed, the box must end on its own and return 1; the
// OK button's text is read at 600 ms and must be "OK 0/1" then.
TEST(ThemedMessageBoxTest, TimeLimitCountsOnOkAndEndsWithOk)
{
    QString okTextSeen;
    WhenModalOpens([&okTextSeen](QWidget* box) {
        QPushButton* ok = Control<QPushButton>(box, 1);
        // Read the button text just before the box ends at the limit.
        QTimer::singleShot(600, ok, [ok, &okTextSeen] { okTextSeen = ok->text(); });
    });
    // The timer brackets the modal call: the lower bound shows the box waits rather than returning
    // at once, and the upper bound shows it ends by itself without any click.
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(ThemedMessageBox(nullptr, QStringLiteral("Tavrin"), QStringLiteral("Done"), ThemedBoxType::Information,
                               false, 4),
              1);
    EXPECT_GE(elapsed.elapsed(), 750);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_EQ(okTextSeen, QStringLiteral("OK 0/1"));
}

// --- Browser setting ------------------------------------------------------------------------

// A fresh data folder for each case, so every dialog starts from the stored defaults.
class BrowserSettingTest : public ::testing::Test {
protected:
    // Saves the current TAVRIN_DATA_DIR, makes a unique folder with mkdtemp from the XXXXXX
    // pattern, and points the variable at it with a trailing slash; an unset variable is saved as
    // the empty string.
    void SetUp() override
    {
        const char* saved = std::getenv("TAVRIN_DATA_DIR");
        m_saved = saved == nullptr ? "" : saved;
        std::string folder = (std::filesystem::temp_directory_path() / "tavrin_browser_XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        setenv("TAVRIN_DATA_DIR", (m_folder + "/").c_str(), 1);
    }

    void TearDown() override
    {
        // If the variable was unset before, it is now set to empty rather than removed; remove_all
        // takes an error_code so a missing folder does not throw.
        setenv("TAVRIN_DATA_DIR", m_saved.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Reads the whole settings file as raw bytes; a missing file gives an empty string, so the
    // comparison also works before anything has been written.
    static std::string SettingsFileBytes()
    {
        std::ifstream in(SettingsFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Selects the entry by its visible text; findText returns -1 for an unknown entry, which the
    // ASSERT_GE catches before the path field is filled.
    static void Choose(CBrowserSetting& dialog, const QString& entry, const QString& path)
    {
        auto* choice = Control<QComboBox>(&dialog, 1467);
        ASSERT_NE(choice, nullptr);
        choice->setCurrentIndex(choice->findText(entry));
        ASSERT_GE(choice->currentIndex(), 0);
        Control<QLineEdit>(&dialog, 1470)->setText(path);
    }

    std::string m_folder;
    std::string m_saved;
};

// OK writes both settings: a named browser stores its id and an empty path even when the field
// holds one, while Customize stores -1 and the typed path.
TEST_F(BrowserSettingTest, OkStoresTheChoiceAndTheCustomPath)
{
    {
        CBrowserSetting dialog;
        Choose(dialog, QStringLiteral("Firefox"), QStringLiteral("/opt/ignored"));
        Control<QPushButton>(&dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadSetting(settings::kBrowserId), 4u);
    EXPECT_EQ(ReadSetting(settings::kBrowser), u"");

    {
        CBrowserSetting dialog;
        Choose(dialog, QStringLiteral("Customize"), QStringLiteral("/opt/browser/run"));
        Control<QPushButton>(&dialog, 1)->click();
    }
    // ReadSetting gives an unsigned value here, so the stored -1 comes back wrapped and the cast
    // turns it back for the comparison.
    EXPECT_EQ(static_cast<int32_t>(ReadSetting(settings::kBrowserId)), -1);
    EXPECT_EQ(ReadSetting(settings::kBrowser), u"/opt/browser/run");

    // The next opening shows what was stored.
    CBrowserSetting reopened;
    EXPECT_EQ(Control<QComboBox>(&reopened, 1467)->currentText(), QStringLiteral("Customize"));
    EXPECT_EQ(Control<QLineEdit>(&reopened, 1470)->text(), QStringLiteral("/opt/browser/run"));
}

// Comparing the file bytes before and after means any write by Cancel, even of unchanged values,
// would fail the test.
TEST_F(BrowserSettingTest, CancelStoresNothing)
{
    CBrowserSetting dialog;
    const std::string before = SettingsFileBytes();
    Choose(dialog, QStringLiteral("Customize"), QStringLiteral("/opt/browser/run"));
    Control<QPushButton>(&dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(SettingsFileBytes(), before);
}

// The dialog must report the failure as "Set Failed" in a message box and must not end as
// accepted; the callback closes that box so the click returns.
TEST_F(BrowserSettingTest, FailedWriteIsShownAndKeepsTheDialogOpen)
{
    CBrowserSetting dialog;
    // A folder where the settings file belongs makes every write fail.
    std::filesystem::remove(SettingsFilePath());
    std::filesystem::create_directories(SettingsFilePath());
    Choose(dialog, QStringLiteral("Firefox"), QString());

    QString shown;
    // qobject_cast gives null for a modal that is not a QMessageBox, which leaves shown empty, but
    // the box is still closed so the test does not hang.
    WhenModalOpens([&shown](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box))
            shown = message->text();
        box->close();
    });
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(shown, QStringLiteral("Set Failed"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// --- Other Functions and About --------------------------------------------------------------

TEST(OtherFuncDlgTest, ButtonsActAndFollowTheirSwitches)
{
    // browserAllowed set to false must disable the browser button; clearList counts its calls,
    // showing that the clear-list button runs it exactly once.
    int clears = 0;
    COtherFuncDlg::Actions actions;
    actions.browserAllowed = false;
    actions.clearList = [&clears] { ++clears; };
    // The save-log switch is read by the dialog when it is built, so it is set off first; it is
    // set off again at the end because the test turns it on.
    SetSaveLogSwitch(false);
    COtherFuncDlg dialog(actions);

    Control<QPushButton>(&dialog, 1448)->click();
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1466)->isEnabled());
    auto* saveLog = Control<QCheckBox>(&dialog, 1475);
    EXPECT_FALSE(saveLog->isChecked());
    saveLog->click();
    EXPECT_TRUE(SaveLogSwitch());
    SetSaveLogSwitch(false);
}

// The OSD switch is for the maintenance tool's devices only.
TEST(OtherFuncDlgTest, OsdSwitchOnlyForToolDevices)
{
    // The first dialog is built with osdAllowed left at its default and its OSD button must be
    // disabled; the same Actions with osdAllowed switched on build a second dialog whose button
    // runs osdSwitch.
    int opened = 0;
    COtherFuncDlg::Actions actions;
    actions.osdSwitch = [&opened] { ++opened; };
    COtherFuncDlg other(actions);
    EXPECT_FALSE(Control<QPushButton>(&other, 1428)->isEnabled());
    actions.osdAllowed = true;
    COtherFuncDlg tool(actions);
    Control<QPushButton>(&tool, 1428)->click();
    EXPECT_EQ(opened, 1);
}

// The title label must be a name, " Ver: ", a four-part dotted version and ", nonWCAP"; the second
// check ties that version to kProductVersionText.
TEST(AboutDlgTest, ShowsTitleTheProductVersionAndTheBuiltInIcon)
{
    CAboutDlg dialog;
    const QString text = Control<QLabel>(&dialog, 1039)->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^.+ Ver: \d+\.\d+\.\d+\.\d+, nonWCAP$)")).match(text).hasMatch())
        << text.toStdString();
    // The version every program's --version prints.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" Ver: %1, nonWCAP").arg(QLatin1String(kProductVersionText))))
        << text.toStdString();
    // This label's text must end with a newline.
    EXPECT_TRUE(Control<QLabel>(&dialog, 1040)->text().endsWith(QLatin1Char('\n')));
    // No Tavrin.ico lies beside the test program, so the icon built into the program shows.
    EXPECT_FALSE(Control<QLabel>(&dialog, 128)->pixmap().isNull());
}

}  // namespace
