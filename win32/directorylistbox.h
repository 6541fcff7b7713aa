// The folder list: the chooser model's rows, each with its folder picture and indent; Enter
// opens the highlighted row, typing moves the highlight by prefix.
#pragma once

#include "uimodel/chooser.h"

#include <string>
#include <vector>

#include <windows.h>

namespace jr::win {

using FolderRows = std::vector<uimodel::FolderRow<std::wstring>>;

// What the list asks of the window that holds the chooser.
class FolderListOwner {
  public:
    virtual const FolderRows& folderRows() const = 0;
    // Opens the row, as a double-click or Enter does; raises as entering a folder does.
    virtual void openFolderRow(int row) = 0;

  protected:
    ~FolderListOwner() = default;
};

void makeFolderList(HWND list, FolderListOwner& owner);

// Shows the rows, the current one highlighted.
void showFolderRows(HWND list, const FolderRows& rows, int current);

// A row at the window's DPI.
void drawFolderRow(const DRAWITEMSTRUCT& item, const FolderRows& rows, HFONT font, int dpi);

} // namespace jr::win
