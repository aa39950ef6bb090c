// Pictures of windows: what a top-level window's surface holds, written as a PNG file (8-bit RGB, the
// window's size). For the hosts, which save what the programs show.
#pragma once
#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"

// Writes the surface of the window's top-level window to a file of the host (a host path); FALSE with the
// last error set for a bad window, an empty window or a file that cannot be written (nothing is left of it).
BOOL SaveWindowPicture(HWND window, const std::string& hostPath);
// Writes a bitmap (any depth) the same way.
BOOL SaveBitmapPicture(HBITMAP bitmap, const std::string& hostPath);

// While recording, a window that closes keeps a copy of its picture (KeepWindowPicture: the menu loop's
// windows, which open and close within one step), and the next SaveWindowPictures writes it too.
void RecordWindowPictures(bool on);
void KeepWindowPicture(HWND window);
// Repaints each visible top-level window of the calling thread and writes its picture, with the kept ones,
// into the folder (a host path) as "NNN-STEP-WINDOW.png": NNN is one more than the highest number of a
// picture already there (000 in an empty folder), STEP and WINDOW (the window's class name) reduced to
// letters, digits, "_" and "-". Answers the names of the files written.
std::vector<std::string> SaveWindowPictures(const std::string& folder, const std::string& step);
