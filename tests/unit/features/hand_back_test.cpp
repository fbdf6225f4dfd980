// The hand-back to a calling program: the seven keys, and the ports of a tool record.
#include <gtest/gtest.h>

#include "app/settings_store.h"
#include "features/hand_back.h"
#include "support/data_folder_fixture.h"
#include "support/test_devices.h"

namespace {

// Inherits the data-folder fixture; m_dataFolder and CreateDataFolder come from DataFolderTest.
class HandBackTest : public DataFolderTest {};

TEST_F(HandBackTest, WritesTheSelectedDeviceOrSevenEmptyKeys)
{
    DeviceRecord record = TestCamera(SourceKind::kTool, kModelCodeRecorderFamily, kStaticMode);
    // These two ports land fifth and sixth in the values, under the ONVIF port key and the data
    // port key.
    record.httpPortAlt = 8999;
    record.controlPort = 7108;
    const HandBackValues values = HandBackValuesOf(&record);
    // The seven values are strings in key order: model code, HTTP port, video port, name, ONVIF
    // port, data port, IP.
    EXPECT_EQ(values, (HandBackValues{"9986", "80", "4001", "Lobby", "8999", "7108", "10.77.0.20"}));

    // The folder must exist before WriteHandBack can write its settings file.
    CreateDataFolder();
    ASSERT_TRUE(WriteHandBack(values));
    EXPECT_EQ(ReadSetting(settings::kSelectIp), u"10.77.0.20");
    EXPECT_EQ(ReadSetting(settings::kSelectDataPort), u"7108");
    // A null record gives seven empty values, and writing them replaces the values written above.
    ASSERT_TRUE(WriteHandBack(HandBackValuesOf(nullptr)));
    for (const MirrorStringSetting* key :
         {&settings::kSelectModel, &settings::kSelectPort, &settings::kSelectVideoPort, &settings::kSelectName,
          &settings::kSelectOnvifPort, &settings::kSelectDataPort, &settings::kSelectIp}) {
        SCOPED_TRACE(std::string(key->value));
        EXPECT_EQ(ReadSetting(*key), u"");
    }
    // The keys are there, empty, not missing.
    EXPECT_NE(ReadFile(m_dataFolder + "softinfo.irt").find("select IP="), std::string::npos);
}

TEST(HandBackPorts, ToolRecordsTakeThePagePortOrTheOnvifServicesHttpPort)
{
    struct Case {
        const char* name;
        uint16_t sourceKind;
        uint16_t httpPortAlt;
        int pagePort;
        std::optional<uint16_t> onvifHttpPort;
        uint16_t httpPort;
        uint16_t httpPortAltAfter;
    };
    // Traced case by case. An alternate port of 0 takes the page's 8999. An unreadable page (-1)
    // stores 65535. An alternate port equal to the HTTP port 80 asks the service at port 80, and
    // its answer 8080 replaces the HTTP port. No answer leaves both ports as they were. An
    // alternate port of 8999 that differs from 80 is kept, and the readers' 1s go unused. A
    // UDP-reply record keeps its 0.
    const Case cases[] = {
        {"no ONVIF port yet: the page's", SourceKind::kTool, 0, 8999, std::nullopt, 80, 8999},
        {"the page cannot be read", SourceKind::kTool, 0, -1, std::nullopt, 80, 65535},
        {"ONVIF port equals HTTP port: the service's", SourceKind::kTool, 80, -1, 8080, 8080, 80},
        {"the service does not answer", SourceKind::kTool, 80, -1, std::nullopt, 80, 80},
        {"ports differ: kept", SourceKind::kTool, 8999, 1, 1, 80, 8999},
        {"not a tool record", SourceKind::kUdpReply, 0, 8999, 8080, 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRecord record = TestCamera(c.sourceKind, kModelCodeRecorderFamily, kStaticMode);
        record.httpPortAlt = c.httpPortAlt;
        int pageReads = 0;
        HandBackPortReaders readers{[&](const DeviceRecord&) {
                                        ++pageReads;
                                        return c.pagePort;
                                    },
                                    [&](const DeviceRecord&, uint16_t port) {
                                        // The service reader must be asked at the record's
                                        // starting alternate port.
                                        EXPECT_EQ(port, c.httpPortAlt);
                                        return c.onvifHttpPort;
                                    }};
        CompleteToolRecordPorts(record, readers);
        EXPECT_EQ(record.httpPort, c.httpPort);
        EXPECT_EQ(record.httpPortAlt, c.httpPortAltAfter);
    }
}

}  // namespace
