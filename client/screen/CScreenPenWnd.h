// Screen annotation at the caster: the full-screen, frameless, stay-on-top overlay that shows
// the desktop as it was when annotation began, draws the teacher's gestures with the engine
// and hands every finished gesture and board operation as a pen command to its owner (the cast
// panel) synchronously; the in-place text edit; and the small tool palette.
//
// Interface thread only.
#pragma once

#include <QCursor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <span>

#include "base/BaseTypes.h"
#include "screen/CScreenPenEngine.h"

class CScreenPenDlg;
class QToolButton;

// The in-place text edit: Enter closes it, Ctrl+Enter breaks the line, Escape empties it.
// Its text leaves with its closing notice (by value).
class CScreenPenEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    CScreenPenEdit(QWidget* parent, const QRect& rect, const QFont& font);
    void SetEditFont(const QFont& font);
    // Grows with the text from its top-left corner.
    void AutoSize();
    // Ends the entry once: the notice goes out and the edit deletes itself.
    void Close();

  signals:
    void closed(QString text, QSize size);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int charHeight_ = 14;
    bool done_ = false;
};

class CScreenPenWnd : public QWidget {
    Q_OBJECT
  public:
    // Palette commands.
    static constexpr UINT kCmdBlackBoard = 33183;
    static constexpr UINT kCmdWhiteBoard = 33184;
    static constexpr UINT kCmdRefresh = 33245;
    static constexpr UINT kCmdExit = 33247;

    using CommandSink = std::function<void(std::span<const BYTE> command)>;

    // Covers screen with capture (the desktop just grabbed; white when null).
    CScreenPenWnd(const QRect& screen, const QImage& capture, CommandSink sink,
                  bool withPalette = true);
    ~CScreenPenWnd() override;

    // The pointer over the board for a tool: a pencil, an eraser and a paint can of their own
    // (hot spot at the tip, the rubbing edge and the drip), the I-beam for text, else a cross.
    static QCursor ToolCursor(int tool);

    CScreenPenEngine& Engine() { return engine_; }
    CScreenPenDlg* Palette() const { return palette_; }
    CScreenPenEdit* Edit() const { return edit_; }
    void OnPaletteCommand(UINT id);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Send(std::span<const BYTE> command);
    void FlushFreehand();
    void OnTextClosed(const QString& text, QSize size);
    void UpdateCursor();

    CScreenPenEngine engine_;
    CommandSink sink_;
    QPointer<CScreenPenDlg> palette_;
    QPointer<CScreenPenEdit> edit_;
    bool dragging_ = false;
    bool closed_ = false;
};

// The palette ("Electro-ferula"): twelve colours, tools, widths, dash, boards, refresh, font.
// It writes the engine's settings directly and hands board commands to the overlay.
class CScreenPenDlg : public QWidget {
    Q_OBJECT
  public:
    CScreenPenDlg(CScreenPenWnd* overlay, CScreenPenEngine* engine, const QRect& screen);

    // A button of either bar, by command id.
    void OnCommand(UINT id);
    QToolButton* Button(UINT id) const;
    bool Dash() const { return dash_; }
    // Where the font dialog is asked (tests replace it); false: cancelled.
    std::function<bool(QFont* font)> chooseFont;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CheckGroup(UINT first, UINT last, UINT id);
    void SetColour(UINT id);
    void SetTool(UINT id);

    CScreenPenWnd* overlay_;
    CScreenPenEngine* engine_;
    bool dash_ = false;
    bool closing_ = false;
};
