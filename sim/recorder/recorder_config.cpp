/*
 * Reads a device's "recorder" JSON block into a RecorderProfile through ReadObject, with one
 * KeyReader callback per allowed key. Each reader checks type and range and writes into a field of
 * the local profile r. The caller's out is assigned only after ReadObject succeeds and the checks
 * that span keys pass, so a rejected block leaves out as it was.
 */
#include "sim/recorder/recorder_config.h"

#include <nlohmann/json.hpp>

#include "harlan/control_protocol.h"
#include "harlan/search_protocol.h"
#include "sim/core/json_object_reader.h"
#include "sim/core/sim_text.h"

namespace {

using nlohmann::json;

// The returned reader holds a reference to out, so it must run while that string lives; here every
// target is a field of the local profile in ReadRecorderBlock. The limit counts bytes of the JSON
// string, not characters.
KeyReader Text(std::string& out, size_t max)
{
    return [&out, max](const json& v, std::string& error) {
        if (!v.is_string() || v.get<std::string>().size() > max) {
            error = "expected a text of at most " + std::to_string(max) + " bytes";
            return false;
        }
        out = v.get<std::string>();
        return true;
    };
}

// A number, or its text in decimal or 0x hexadecimal ("0x00A10203" reads as the version does).
KeyReader Version(uint32_t& out)
{
    return [&out](const json& v, std::string& error) {
        if (v.is_number_unsigned() && v.get<uint64_t>() <= UINT32_MAX) {
            out = v.get<uint32_t>();
            return true;
        }
        if (v.is_string()) {
            const std::string text = v.get<std::string>();
            size_t used = 0;
            try {
                // Base 0 lets stoul take decimal, 0x hexadecimal and, with a leading 0, octal, so
                // "010" reads as 8. The used check rejects trailing text such as "12abc". The
                // empty text and text that is not a number throw and end in the error below.
                const unsigned long value = std::stoul(text, &used, 0);
                if (used == text.size() && value <= UINT32_MAX) {
                    out = static_cast<uint32_t>(value);
                    return true;
                }
            } catch (const std::exception&) {
            }
        }
        error = "expected a 32-bit number or its text";
        return false;
    };
}

KeyReader Upgrade(UpgradeScenario& out)
{
    return [&out](const json& v, std::string& error) {
        // The upgrade reader fills a local scenario, so a failed or rejected object leaves out
        // unchanged.
        UpgradeScenario u;
        const bool ok = ReadObject(
            v,
            {{"behaviour", Parsed(u.behaviour, UpgradeBehaviourFromText, "complete, fail, silent or endless")},
             {"stopAtPercent", Number(u.stopAtPercent, 100)},
             {"failStatus", Number(u.failStatus, UINT32_MAX)},
             {"stepMs", Number(u.stepMs, 60000)},
             {"stepPercent", Number(u.stepPercent, 100)},
             {"chunkBytes", Number(u.chunkBytes, harlan::kMaxUpgradeChunkBytes)}},
            "upgrade", error);
        // With stepPercent 0 the writing stage of an upgrade would add nothing per step and never
        // reach 100. With chunkBytes 0 any non-empty data frame would exceed the chunk limit.
        if (ok && (u.stepPercent == 0 || u.chunkBytes == 0)) {
            error = "stepPercent and chunkBytes must not be 0";
            return false;
        }
        if (ok)
            out = u;
        return ok;
    };
}

// Each held reply waits strayFrames × strayGapMs, so at this cap and the 60000 ms gap limit a
// reply is held 60,000,000 ms.
constexpr uint32_t kMaxStrayFrames = 1000;

}  // namespace

bool ReadRecorderBlock(const json& j, std::optional<RecorderProfile>& out, std::string& error)
{
    RecorderProfile r;
    bool hasAccount = false;
    // hasAccount is set only by this reader. It stays false when the key never came, and that is
    // how a missing "account" is caught after ReadObject.
    KeyReader account = [&r, &hasAccount](const json& v, std::string& e) {
        hasAccount = ReadObject(
            v, {{"user", Text(r.account.user, harlan::kMaxUserBytes)}, {"password", Text(r.account.password, 128)}},
            "account", e);
        return hasAccount;
    };
    const bool ok = ReadObject(j,
                               {{"controlPort", Number(r.controlPort, 65535)},
                                {"account", account},
                                {"firmwareVersion", Version(r.firmwareVersion)},
                                {"deviceType", Number(r.deviceType, UINT32_MAX)},
                                {"channels", Number(r.channels, UINT32_MAX)},
                                {"model", Text(r.model, harlan::kMaxSearchTextBytes)},
                                {"serial", Text(r.serial, harlan::kMaxSearchTextBytes)},
                                {"otherMac", Parsed(r.otherMac, MacFromText, "a MAC address")},
                                {"otherMacReads",
                                 [&r](const json& v, std::string& e) {
                                     // This field is read through a local because otherMacReads is
                                     // optional: its presence, even as 0, turns on the limit. At 0
                                     // the other MAC is never shown; when the key is absent it is
                                     // shown on every read.
                                     uint32_t reads = 0;
                                     if (!ReadWholeNumber(v, UINT32_MAX, reads, e))
                                         return false;
                                     r.otherMacReads = reads;
                                     return true;
                                 }},
                                {"silent", Flag(r.silent)},
                                {"strayFrames", Number(r.strayFrames, kMaxStrayFrames)},
                                {"strayGapMs", Number(r.strayGapMs, 60000)},
                                {"upgrade", Upgrade(r.upgrade)},
                                {"answersSq610", Flag(r.answersSq610)}},
                               "recorder", error);
    if (!ok)
        return false;
    if (!hasAccount) {
        error = "recorder: \"account\" with user and password is required";
        return false;
    }
    // Number admits 0, which clients cannot be pointed at, so it is rejected here.
    if (r.controlPort == 0) {
        error = "recorder.controlPort must not be 0";
        return false;
    }
    out = std::move(r);
    return true;
}
