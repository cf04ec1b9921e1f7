// What the client core uses of the user-interface shell: translated texts and windows, the
// subnet test of addresses and the bottom view's repaint. The program installs the shell's
// implementation at start-up (the language functions, SameSubnet, the bottom view); until
// then texts stay English, windows untranslated, no two addresses share a subnet and there is
// no bottom view to repaint. Tests install their own.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"

class QWidget;

class ShellServices {
  public:
    ShellServices() = default;
    virtual ~ShellServices() = default;
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

    // The translation of an English text (the text itself when there is none).
    virtual QString Text(std::string_view english);
    // Translates the window and every widget below it.
    virtual void TranslateWindow(QWidget* window);
    // Whether two IPv4 addresses (network byte order) are on the same subnet.
    virtual BOOL SameSubnet(DWORD a, DWORD b);
    // Repaints the bottom view, when it exists.
    virtual void RepaintBottomView();

    // A message box with text and caption translated, through the dialog service.
    int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT flags);

    // The installed services, or the English defaults when none is installed.
    static ShellServices& Current();
    // Installs services (nullptr: the defaults); returns the previous ones. The caller keeps
    // ownership and uninstalls before destroying them.
    static ShellServices* Install(ShellServices* services);
};
