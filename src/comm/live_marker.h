#pragma once
// Objects that workers or callbacks reach carry this marker while they are alive and clear
// it when they end; the other side checks it before touching them.

#include <cstdint>

constexpr uint32_t kLiveMarker = 0x12349999;
