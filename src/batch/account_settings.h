#pragma once
// The settings the first-account job takes from the settings file: the minimum password
// length and the recorders' built-in login, user agent and factory password.

#include "batch/account_job.h"

// Values with those settings filled in; the account, the complex switch and the firmware
// generation are the caller's.
AccountJobValues AccountValuesFromSettings();
