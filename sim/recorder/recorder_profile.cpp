/*
 * Maps each upgrade behaviour to its text name and back. Parsing compares the text against the
 * name of each of the four behaviours in turn, so both directions use the one switch.
 */
#include "sim/recorder/recorder_profile.h"

const char* UpgradeBehaviourText(UpgradeBehaviour behaviour)
{
    switch (behaviour) {
    case UpgradeBehaviour::Complete:
        return "complete";
    case UpgradeBehaviour::Fail:
        return "fail";
    case UpgradeBehaviour::Silent:
        return "silent";
    case UpgradeBehaviour::Endless:
        return "endless";
    }
    // Reached only for a value outside the four named behaviours, which then reads as the first.
    return "complete";
}

std::optional<UpgradeBehaviour> UpgradeBehaviourFromText(const std::string& text)
{
    for (const UpgradeBehaviour b :
         {UpgradeBehaviour::Complete, UpgradeBehaviour::Fail, UpgradeBehaviour::Silent, UpgradeBehaviour::Endless}) {
        if (text == UpgradeBehaviourText(b))
            return b;
    }
    return std::nullopt;
}
