#pragma once
// What a model code tells about a device: whether it takes a UTF-8 name in a set command,
// and the model class the feature dialogs choose their requests by.

#include <cstdint>

bool ModelSupportsUtf8Name(uint32_t modelCode);
uint32_t ModelClass(uint32_t modelCode);

// Model classes the dialogs test for.
namespace ModelClassCode {
constexpr uint32_t kIpCamera = 107;
constexpr uint32_t kUtf8Recorder = 109;
constexpr uint32_t kTwoStream = 29998;
constexpr uint32_t kLegacyCamera = 11;
constexpr uint32_t kOnvifDevice = 10001;
constexpr uint32_t kModel23 = 106;
}  // namespace ModelClassCode
