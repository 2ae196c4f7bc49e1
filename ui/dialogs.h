// The toolkit's dialogs: modal frame, input box, signature pad, pick list, system dialogs,
// settings-style window and field dialogs.
#pragma once
#include "ui/field_dialogs.h"
#include "ui/input_box.h"
#include "ui/modal.h"
#include "ui/pick_list.h"
#include "ui/settings_window.h"
#include "ui/signature_pad.h"
#include "ui/system_dialogs.h"
