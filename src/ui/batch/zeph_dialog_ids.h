#pragma once
// The control ids both ZEPH dialogs share: their account fields and status line sit at the
// same places.

#include "ui/batch/batch_dialog.h"

inline BatchDialogIds ZephDialogIds()
{
    BatchDialogIds ids;
    ids.start = 1;
    ids.exit = 2;
    ids.user = 1417;
    ids.password = 1418;
    ids.userLabel = 1412;
    ids.passwordLabel = 1413;
    ids.status = 1422;
    ids.userLabelText = u"Username:";
    ids.passwordLabelText = u"Password:";
    return ids;
}
