// Translation of the program's English texts through the selected language file (see
// LanguageFile.h for the file). Every shown text is looked up by its exact English wording just
// before it is shown; dialogs translate their controls when they open, menus before they pop
// up, message boxes their text and caption.
//
// The language file path comes from the settings (the owner of the settings calls LangSetFile
// at start-up, before any window is shown, and again when the user picks another language).
//
// Lookups return their result by value and may be made from any thread. The functions that
// touch widgets and menus run on the user-interface thread. Translating a window again (after
// the language changed) starts from the English texts it had, not from the translations shown,
// so a window can be translated any number of times.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"

class QComboBox;
class QHeaderView;
class QMenu;
class QMenuBar;
class QTabBar;
class QWidget;

// A widget with this dynamic property set to true keeps its items (combo box entries, tab
// labels, column titles) untranslated; its own text is still translated. For boxes that list
// the user's data, such as server names.
inline constexpr char kLangKeepItemsProperty[] = "qvLangKeepItems";

// Sets the language file; an empty path turns translation off (every text stays English).
// Returns the path as stored.
std::filesystem::path LangSetFile(const std::filesystem::path& path);
// The language file set, empty when translation is off.
std::filesystem::path LangGetFile();

// The translation of an English text, with backslash-n turned into line breaks; the text itself
// when there is none.
std::string LangString(std::string_view key);
QString LangQString(std::string_view key);
QString LangTranslateText(const QString& key);

// The translation of a printf format, used only when it takes the same arguments as the English
// one; otherwise the English format (line breaks expanded either way).
std::string LangFormat(const char* englishFormat);
// printf through the translated format. The compiler checks the arguments against the English
// format, and the translation is used only when it takes the same arguments.
std::string LangSprintf(const char* englishFormat, ...) __attribute__((format(printf, 1, 2)));

// Sets a widget's text (the caption of a window, the text of a label, button, edit field, the
// title of a group box) to the translation of key. FALSE for a null widget.
BOOL LangSetWindowText(QWidget* window, std::string_view key);

// A message box whose text and caption are translated; the ID* value of the button pressed.
// Goes through DialogService::Current().
int LangMessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT flags);

// Translates the window's text and, with children set, every widget below it: window titles,
// labels, buttons, group boxes, edit fields, combo box entries (not of owner-drawn boxes),
// tab labels, column titles of item views, and menus (menu bars and popups) found in the tree.
// Nothing for a null window.
void LangTranslateWindow(QWidget* window, BOOL children);
void LangTranslateTabCtrl(QTabBar* tabs);
void LangTranslateListHeader(QHeaderView* header);
// Keeps order, item data and the current entry.
void LangTranslateComboBox(QComboBox* combo);
// Every item that is not a separator, and its submenu to any depth; enabled, checked and
// command state stay as they are.
void LangTranslateMenu(QMenu* menu);
void LangTranslateMenu(QMenuBar* menuBar);

// Translates the window (with its tree) every time it is shown, so a dialog built in English
// opens translated. The hook is a child of window.
void LangTranslateOnOpen(QWidget* window);
// Translates the menu every time it is about to pop up.
void LangTranslateMenuOnOpen(QMenu* menu);

// The language's display name: section "LanguageName", key "Name"; empty when missing.
std::string LangGetLanguageName();
