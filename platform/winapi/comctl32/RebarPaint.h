// Private to comctl32: how a rebar looks.
#pragma once
#include "platform/winapi/WinTypes.h"

// WM_PAINT of a rebar: the button face, each band's etched frame, its gripper and text, and the chevron of
// a band whose child is narrower than its ideal width.
void PaintRebar(HWND rebar);
