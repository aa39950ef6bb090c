// The viewport origin and clip rectangle of a device context: what a parent sets before a child without a
// window of its own paints into the parent's context.
#pragma once
#include "platform/winapi/Regions.h"
#include "platform/winapi/WinTypes.h"

// Moves the origin of later drawing to (x, y) of the device; the previous origin goes to `previous`.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
// Narrows the clip to the rectangle (logical coordinates); answers NULLREGION when nothing is left, else
// SIMPLEREGION (0 for a bad context).
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// The clip rectangle in logical coordinates (the whole target when none is set); NULLREGION or SIMPLEREGION.
int GetClipBox(HDC dc, RECT* box);
// Removes the clip rectangle (the region must be none).
int SelectClipRgn(HDC dc, HRGN region);
