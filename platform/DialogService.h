// Message boxes, file dialogs and the colour dialog behind one replaceable service, so that
// tests answer them without a screen. Button, icon and result values are the Windows MB_* and
// ID* numbers that the program's code is written with.
//
// The service in use is process-wide: Current() gives the installed one, or the Qt dialogs
// when none is installed. Tests install a ScriptedDialogService with ScopedDialogService.
//
// The colour picker's full colour dialog can go through it as well:
//     CColourPickerPopup::SetColourDialog([](QWidget* p, COLORREF c, COLORREF* out) {
//         return DialogService::Current().ChooseColour(p, c, out); });
#pragma once

#include <QString>
#include <QStringList>

#include "base/BaseTypes.h"

class QWidget;

// A colour as the program keeps it: 0x00BBGGRR.

// Button sets (the low four bits of the flags).
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_TYPEMASK = 0x000F;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x00F0;
// Default button: the first, second or third of the set.
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr UINT MB_DEFMASK = 0x0F00;
// Modality and placement; a Qt box is always modal to its owner and these change nothing.
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

// Results: the button that closed the box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// What a file dialog asks for.
struct FileDialogRequest {
    enum class Kind {
        kOpen,          // one existing file
        kOpenMultiple,  // one or more existing files
        kSave,          // a file name to write
        kDirectory,     // an existing folder
    };
    Kind kind = Kind::kOpen;
    QString title;        // empty: the toolkit's own caption
    QString initialPath;  // folder, or file name, to start from
    // Filters in the program's own form: "Course files (*.cwf)|*.cwf|All files (*.*)|*.*||"
    // (description and patterns alternate; several patterns are joined with ";").
    QString filter;
    QString defaultSuffix;  // added to a saved name that has none ("kvc", no dot)
    bool confirmOverwrite = true;
};

class DialogService {
  public:
    DialogService() = default;
    virtual ~DialogService() = default;
    DialogService(const DialogService&) = delete;
    DialogService& operator=(const DialogService&) = delete;

    // A message box with text, caption and MB_* flags; the ID* value of the button pressed.
    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                           UINT flags) = 0;
    // The chosen paths (one for every kind but kOpenMultiple); empty when cancelled.
    virtual QStringList AskFiles(QWidget* owner, const FileDialogRequest& request) = 0;
    // The full colour dialog starting at initial; true with *chosen set on OK.
    virtual bool ChooseColour(QWidget* owner, COLORREF initial, COLORREF* chosen) = 0;

    // One-path shorthands of AskFiles; empty when cancelled.
    QString GetOpenFileName(QWidget* owner, const QString& title, const QString& initialPath,
                            const QString& filter);
    QString GetSaveFileName(QWidget* owner, const QString& title, const QString& initialPath,
                            const QString& filter, const QString& defaultSuffix);
    QString GetExistingDirectory(QWidget* owner, const QString& title, const QString& initialPath);

    // The installed service, or the Qt dialogs when none is installed. While the program
    // closes, a service that shows nothing: every box gets its SafeAnswer, every file dialog
    // is cancelled, so no question holds up the close.
    static DialogService& Current();
    // The program closes (set before its windows are closed, cleared when the main window is
    // gone). Close paths that would ask take the answer that ends their work without asking.
    static void SetProgramClosing(bool closing);
    static bool ProgramClosing();
    // Installs service (nullptr: back to the Qt dialogs); the previous one. The caller keeps
    // ownership and must uninstall it before destroying it.
    static DialogService* Install(DialogService* service);

    // The button set of flags as ID* values in the order shown.
    static QList<int> Buttons(UINT flags);
    // The button that MB_DEFBUTTONn names (the first when n is beyond the set).
    static int DefaultButton(UINT flags);
    // The answer that leaves things as they are: Cancel where there is one, else No, Abort or
    // OK. Given when a box cannot be shown.
    static int SafeAnswer(UINT flags);
    // The program's "a|b|c|d||" filter form as Qt's "a (b);;c (d)".
    static QString QtFilter(const QString& filter);
};

// Installs a service for the lifetime of the object and then puts the previous one back.
class ScopedDialogService {
  public:
    explicit ScopedDialogService(DialogService* service)
        : previous_(DialogService::Install(service)) {}
    ~ScopedDialogService() { DialogService::Install(previous_); }
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

  private:
    DialogService* previous_;
};
