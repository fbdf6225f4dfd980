/*
 * Checks how records are copied for a hand-over. HandOverCopy keeps the model code but sets the
 * device kind from it. When an HTTPS port is given, it moves some kinds to other kind numbers
 * along with that port. IsCameraKind and IsRecorderKind split kinds into two sets that never
 * overlap. HandOverSelected copies a list in order and applies the remap only when both of its
 * switches ask for it.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "discovery/sq610/model_codes.h"
#include "features/hand_over.h"

namespace {

// A zeroed record with only the model code and HTTP port 80 set.
DeviceRecord Device(uint16_t modelCode)
{
    DeviceRecord r{};
    r.modelCode = modelCode;
    r.httpPort = 80;
    return r;
}

TEST(HandOver, CopiesCarryTheModelClassAndTheHttpsRemap)
{
    struct HandOverCase {
        const char* what;
        uint16_t modelCode;
        std::optional<uint16_t> httpsPort;
        uint32_t expectedKind;
        uint16_t expectedPort;
    };
    // With HTTPS, cameras become kind 9983 and recorders 9984, both taking port 8443. Without
    // HTTPS they keep their own class at port 80, while 9992 and 9986 ignore the HTTPS port
    // altogether.
    const HandOverCase cases[] = {
        {"camera without HTTPS", 100, std::nullopt, ModelClassCode::kIpCamera, 80},
        {"camera with HTTPS", 100, 8443, 9983, 8443},
        {"legacy camera with HTTPS", 11, 8443, 9983, 8443},
        {"recorder with HTTPS", 300, 8443, 9984, 8443},
        {"recorder without HTTPS", 300, std::nullopt, ModelClassCode::kUtf8Recorder, 80},
        {"ZEPH recorder keeps its class and port", 9992, 8443, 9992, 80},
        {"recorder family keeps its class and port", 9986, 8443, ModelClassCode::kOnvifDevice, 80},
    };
    for (const HandOverCase& c : cases) {
        const DeviceRecord copy = HandOverCopy(Device(c.modelCode), c.httpsPort);
        EXPECT_EQ(copy.deviceKind, c.expectedKind) << c.what;
        EXPECT_EQ(copy.httpPort, c.expectedPort) << c.what;
        // The copy never alters the model code.
        EXPECT_EQ(copy.modelCode, c.modelCode) << c.what;
    }
}

TEST(HandOver, KindListsHoldExactlyTheirKinds)
{
    for (uint32_t kind : {7u, 10u, 11u, 12u, 14u, 50u, 51u, 107u, 1001u, 9957u, 9983u, 9998u})
        EXPECT_TRUE(IsCameraKind(kind) && !IsRecorderKind(kind)) << kind;
    for (uint32_t kind : {108u, 109u, 9956u, 9984u, 9996u})
        EXPECT_TRUE(IsRecorderKind(kind) && !IsCameraKind(kind)) << kind;
    // These kinds belong to neither set, including 9986 and 9992, which also stay out of the HTTPS
    // remap above.
    for (uint32_t kind : {0u, 13u, 106u, 9986u, 9992u, 10001u, 29998u})
        EXPECT_FALSE(IsCameraKind(kind) || IsRecorderKind(kind)) << kind;
}

// The remap needs both the dialog's taking it and the option being on; the order is kept.
TEST(HandOver, SelectedCopiesTakeTheRemapOnlyWhenTheDialogAndTheOptionAskForIt)
{
    const std::vector<DeviceRecord> selected{Device(107), Device(1), Device(107)};
    // With the remap flag true and the option {true, 8443}, kind 107 moves to 9983 at port 8443.
    const auto remapped = HandOverSelected(selected, true, {true, 8443});
    ASSERT_EQ(remapped.size(), 3u);
    EXPECT_EQ(remapped[0].deviceKind, 9983u);
    EXPECT_EQ(remapped[0].httpPort, 8443);
    // The second record is still second, so the order is kept.
    EXPECT_EQ(remapped[1].modelCode, 1);
    for (const auto& [remap, on] : {std::pair{false, true}, std::pair{true, false}}) {
        const auto copies = HandOverSelected(selected, remap, {on, 8443});
        EXPECT_EQ(copies[0].deviceKind, 107u);
        EXPECT_EQ(copies[0].httpPort, selected[0].httpPort);
    }
}

}  // namespace
