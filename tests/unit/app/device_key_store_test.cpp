#include "app/device_key_store.h"

#include <gtest/gtest.h>

#include "app/settings_paths.h"
#include "support/data_folder_fixture.h"

namespace {

class DeviceKeyStoreTest : public DataFolderTest {};

constexpr const char* kPin = "sha256//QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=";

// A first pin on a computer that never ran the scanner still lands in the settings file, each
// device and port has its own, and forgetting one lets the next contact pin anew.
TEST_F(DeviceKeyStoreTest, PinsLiveInTheSettingsFileUntilForgotten)
{
    SettingsDeviceKeyStore store;
    EXPECT_TRUE(store.Enabled());
    EXPECT_FALSE(store.Pinned("10.77.0.2", 443));
    store.Pin("10.77.0.2", 443, kPin);
    store.Pin("fe80::1", 8443, kPin);
    EXPECT_EQ(store.Pinned("10.77.0.2", 443), kPin);
    EXPECT_EQ(store.Pinned("fe80::1", 8443), kPin);
    EXPECT_FALSE(store.Pinned("10.77.0.2", 8443));
    const std::string file = ReadFile(SettingsFilePath());
    EXPECT_NE(file.find("[DeviceKeys]"), std::string::npos) << file;
    EXPECT_NE(file.find(std::string("10.77.0.2/443=") + kPin), std::string::npos) << file;

    EXPECT_TRUE(ForgetDeviceKey("10.77.0.2", 443));
    EXPECT_FALSE(store.Pinned("10.77.0.2", 443));
    EXPECT_EQ(store.Pinned("fe80::1", 8443), kPin);
}

TEST_F(DeviceKeyStoreTest, TheSettingSwitchesPinningOffAndAHandEditPinsNothing)
{
    CreateDataFolder();
    WriteFile(SettingsFilePath(), "[Init]\r\nPinDeviceKeys=0\r\n[DeviceKeys]\r\n10.77.0.2/443=trust me\r\n");
    SettingsDeviceKeyStore store;
    EXPECT_FALSE(store.Enabled());
    EXPECT_FALSE(store.Pinned("10.77.0.2", 443));
}

// A key forgotten before anything else was stored (the data folder not made yet) is no failure.
TEST_F(DeviceKeyStoreTest, ForgettingOnAComputerThatNeverRanTheScannerSucceeds)
{
    EXPECT_TRUE(ForgetDeviceKey("10.77.0.2", 443));
    EXPECT_FALSE(SettingsDeviceKeyStore().Pinned("10.77.0.2", 443));
}

}  // namespace
