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
    }
    return "complete";
}

std::optional<UpgradeBehaviour> UpgradeBehaviourFromText(const std::string& text)
{
    for (const UpgradeBehaviour b : {UpgradeBehaviour::Complete, UpgradeBehaviour::Fail, UpgradeBehaviour::Silent}) {
        if (text == UpgradeBehaviourText(b))
            return b;
    }
    return std::nullopt;
}
