// The in-place edit of a text box. It keeps the text also while no window exists, and grows
// to its text: the same measurement sizes the window and, where no window can exist (no
// owner window, or off the user-interface thread), the box itself. Text is UTF-8 with CR LF
// line ends.
#pragma once

#include <QFont>
#include <QPointer>
#include <QSize>
#include <optional>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"
#include "whiteboard/GraphRect.h"

class QWidget;
class TextBoxEditWindow;

class CTextBoxEdit {
  public:
    // From this many characters on the edit no longer resizes itself.
    static constexpr int kMaxGrowCharacters = 1000;
    static constexpr double kLineHeightFactor = 1.2;
    // Room below the last line of the edit window (the caret's descent).
    static constexpr int kEditSlackPixels = 2;

    CTextBoxEdit() = default;
    ~CTextBoxEdit();
    CTextBoxEdit(const CTextBoxEdit&) = delete;
    CTextBoxEdit& operator=(const CTextBoxEdit&) = delete;

    // Opens the edit over rect (a window of parent when there is one) with the text and the
    // font. TRUE in every case, as before.
    BOOL Create(QWidget* parent, const GraphRect& rect, const QFont& font, int grow);
    // Takes the font, its line height basis (the pixel size) and re-measures.
    void ApplyFont(const QFont& font);
    // Resizes the edit to its text when grow is set.
    void OnChange();
    // Escape: the text is emptied and the edit closed.
    void OnEscape();
    // Closes the edit; its rectangle and text are kept.
    void DestroyWindow();
    // Puts the edit window over the box, tall enough for its lines.
    void PlaceWindow();
    void SetFocus();
    bool IsOpen() const { return open_; }
    QWidget* Window() const;

    // The size the edit takes for text in font: width m + basis, height h + 1.2 × basis + 1
    // (see OnChange); nullopt from kMaxGrowCharacters characters on.
    static std::optional<QSize> GrownSize(std::string_view text, const QFont& font, int basis);

    std::string text;
    int grow = 0;
    GraphRect windowRect;
    int lineHeightBasis = 0;

  private:
    void SyncFromWindow();

    QPointer<TextBoxEditWindow> window_;
    GraphRect current_;
    QFont font_;
    bool open_ = false;
};
