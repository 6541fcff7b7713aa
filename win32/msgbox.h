// The message dialog: icon, text, the row of buttons the window model's policy gives.
#pragma once

#include "uimodel/messagebox.h"

#include <string>

#include <windows.h>

namespace jr::win {

using MsgKind = uimodel::BoxKind;
using uimodel::mbNo;
using uimodel::mbOK;
using uimodel::mbYes;

// The message dialog as the platform draws it: icon, text wrapped within half the screen, a
// centred row of equal buttons in the order Yes, No, OK, the box centred on the screen. Returns
// 6 for Yes, 7 for No, 1 for OK, 2 when closed. Caption: "Confirm", "Information", or the one
// given for an error.
int messageDlg(HWND owner, const std::wstring& text, MsgKind kind, int buttons,
               const std::wstring& caption = {});

} // namespace jr::win
