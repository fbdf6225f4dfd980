#pragma once
// How one simulated device of the recorder family answers the control protocol
// (docs/harlan-control-protocol.md): its control port, account and search answer, and the
// ways it misbehaves, as devices in the field do.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

constexpr uint16_t kDefaultControlPort = 7108;

// What a device does with a firmware upgrade once its progress reaches stopAtPercent.
enum class UpgradeBehaviour {
    Complete,  // goes on to 100 % and reports done
    Fail,      // reports done with failStatus and stops reading
    Silent,    // stops reading and never says another word (the connection stays open)
    Endless,   // keeps reporting stopAtPercent every stepMs and never ends
};

struct UpgradeScenario {
    UpgradeBehaviour behaviour = UpgradeBehaviour::Complete;
    uint32_t stopAtPercent = 50;
    uint32_t failStatus = 10;
    // After the file has arrived, the device "writes" it: stepPercent more every stepMs.
    uint32_t stepMs = 100;
    uint32_t stepPercent = 25;
    uint32_t chunkBytes = 16 * 1024;  // the largest data frame it takes
};

struct RecorderAccount {
    std::string user;  // UTF-8; compared in our ANSI code page, as the tool sends it
    std::string password;
};

struct RecorderProfile {
    uint16_t controlPort = kDefaultControlPort;
    RecorderAccount account;
    uint32_t firmwareVersion = 0x00A10203;
    uint32_t deviceType = 1;
    uint32_t channels = 8;
    std::string model = "NVR-8";
    std::string serial;
    // Another device at this one's address: the network block reports this MAC for the first
    // otherMacReads reads (every read when not given).
    std::optional<std::array<uint8_t, 6>> otherMac;
    std::optional<uint32_t> otherMacReads;
    // Takes connections and never answers.
    bool silent = false;
    // Sends this many frames of no request's sequence, strayGapMs apart, before each reply.
    uint32_t strayFrames = 0;
    uint32_t strayGapMs = 0;
    UpgradeScenario upgrade;
    // Recorders of the family do not answer the SQ610 exchange unless told to.
    bool answersSq610 = false;
};

const char* UpgradeBehaviourText(UpgradeBehaviour behaviour);
std::optional<UpgradeBehaviour> UpgradeBehaviourFromText(const std::string& text);
