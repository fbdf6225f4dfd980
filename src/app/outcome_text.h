#pragma once
// The one place where an outcome (comm/outcome.h) becomes the user's text: the reason in the
// user's language, then the detail (the address, the status) as the transport gave it.
// Status lines, message boxes and tavrin-cli's errors all show this text.

#include <string>

#include "comm/outcome.h"

// "The device did not answer in time (10.77.0.5:80)"; the reason alone when there is no detail.
std::u16string OutcomeText(const Outcome& outcome);
// The same in UTF-8, for the command line.
std::string OutcomeTextUtf8(const Outcome& outcome);
