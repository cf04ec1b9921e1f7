// A text box: text in a chosen font, drawn in the pen colour into the rectangle of its two
// points. While the user types, an in-place edit lies over it and grows with the text.
#pragma once

#include <QFont>
#include <string>
#include <string_view>

#include "whiteboard/CGraph.h"
#include "whiteboard/CTextBoxEdit.h"

class CTextBoxGraph : public CGraph {
  public:
    // Bytes of the record before the points: style head and font.
    static constexpr int kHeadBytes = 71;
    // Pasted text keeps at most this many characters; a TAB becomes this many spaces.
    static constexpr int kMaxPastedCharacters = 1000;
    static constexpr int kTabSpaces = 4;
    // Width added to the font height for a new box, in pixels.
    static constexpr int kNewBoxExtraWidth = 50;
    // Size of a box made from pasted text before it grows.
    static constexpr int kPastedBoxWidth = 100;
    static constexpr int kPastedBoxHeight = 30;

    CTextBoxGraph() : CGraph(kGraphTextBox) {}

    void Init(QWidget* owner, DWORD id1, DWORD id2, DWORD flags, COLORREF penColour,
              COLORREF fillColour, int penStyle, int penWidth, int brushStyle, const LOGFONTA& font,
              DWORD page, int reserved = 0) override;
    void SetStyle(COLORREF penColour, COLORREF fillColour, int penStyle, int penWidth,
                  int brushStyle, const LOGFONTA& font) override;
    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonDblClk(QPainter* dc, UINT keyFlags, int x, int y) override;
    GraphRect* GetBoundRect(GraphRect* rect) override;
    int Save(ByteWriter& out) override;
    BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
              int length) override;
    void Draw(QPainter* dc) override;

    // Ends editing: FALSE when an edit was open (the caller then commits), TRUE otherwise.
    BOOL EndEdit();
    // Brings a restyled box up to date: the open edit takes the font, or the box is measured
    // anew in it.
    void UpdateFont();
    // Fills a new box from pasted text placed at (x, y).
    void SetText(QPainter* dc, std::string_view text, int x, int y);

    const std::string& GetText() const { return edit_.text; }
    void SetTextDirect(std::string text) { edit_.text = std::move(text); }
    const LOGFONTA& GetLogFont() const { return font_; }
    const QFont& GetFont() const { return qfont_; }
    CTextBoxEdit& Edit() { return edit_; }

  private:
    // The rectangle of points 0 and 1, in device coordinates when a painter is given.
    GraphRect BoxRect(QPainter* dc) const;
    void OpenEdit(QPainter* dc);

    CTextBoxEdit edit_;
    LOGFONTA font_{};
    QFont qfont_;
};
