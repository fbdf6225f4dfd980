/*
 * Maps a model code to whether the device takes a UTF-8 name and to the model class the dialogs
 * test for; ModelClass reuses the UTF-8 test, so the two agree.
 */
#include "discovery/sq610/model_codes.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct CodeRange {
    uint32_t first;
    uint32_t last;
};

bool InRanges(uint32_t code, std::initializer_list<CodeRange> ranges)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

}  // namespace

bool ModelSupportsUtf8Name(uint32_t modelCode)
{
    if (modelCode == 362)
        return false;
    return InRanges(modelCode, {{300, 399}, {37, 39}, {50, 57}, {63, 63}, {78, 78}, {87, 91}});
}

uint32_t ModelClass(uint32_t modelCode)
{
    // The checks run in order and the first match wins: 300 is in no camera range but takes a
    // UTF-8 name, so it gives kUtf8Recorder, while 362 fails the UTF-8 test and falls to
    // kTwoStream.
    if (InRanges(modelCode, {{25, 36}, {40, 48}, {58, 62}, {64, 69}, {79, 86}, {100, 299}, {400, 999}, {1000, 1200}}))
        return ModelClassCode::kIpCamera;
    if (ModelSupportsUtf8Name(modelCode))
        return ModelClassCode::kUtf8Recorder;
    if (modelCode == 362)
        return ModelClassCode::kTwoStream;
    if (modelCode <= 18)
        return ModelClassCode::kLegacyCamera;
    if (modelCode == 9981 || modelCode == 9986)
        return ModelClassCode::kOnvifDevice;
    if (modelCode == 23)
        return ModelClassCode::kModel23;
    // A code no check matches is returned as it is, so 20 gives 20.
    return modelCode;
}
