#pragma once
// The four NetworkMode bytes; 0xFF in a byte means off.

#include <cstdint>

enum class AddressingMode { Static, Dhcp, Pppoe };

// "ONVIF" (all four bytes zero: no mode known), "PPPOE", "DHCP" or "Static IP".
const char* NetworkModeText(const uint8_t* mode4);

// The bytes a set command carries for a mode: static FF FF FF FF, DHCP FF FF 01 FF,
// PPPoE 01 FF FF FF.
void NetworkModeBytes(AddressingMode mode, uint8_t* out4);
