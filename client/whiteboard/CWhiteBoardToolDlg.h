// The whiteboard's tool strip: tool, pen width, pen style and brush boxes, the pen and fill
// colour buttons, and a small tool bar with Object, Refresh, Refresh all, Font, Paste and
// Open. Choices go straight into the model's style fields; the window then restyles its
// current object. With auto-hide on, the strip shrinks to a thin line when the mouse leaves.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"
#include "whiteboard/LogFont.h"

class CColourPicker;
class CGraphManager;
class CImageComboBox;
class CImageList;
class CWhiteBoardWnd;
class QBasicTimer;
class QToolBar;

class CWhiteBoardToolDlg : public QWidget, public MessageTarget {
    Q_OBJECT

  public:
    // Control ids.
    static constexpr UINT IDC_TOOLBAR_PLACE = 1156;
    static constexpr UINT IDC_TOOL = 1280;
    static constexpr UINT IDC_WIDTH = 1259;
    static constexpr UINT IDC_PEN_STYLE = 1281;
    static constexpr UINT IDC_BRUSH = 1279;
    static constexpr UINT IDC_PEN_COLOUR = 1283;
    static constexpr UINT IDC_FILL_COLOUR = 1282;
    static constexpr UINT kToolBarResource = 249;
    // Ignored so that the strip never closes itself.
    static constexpr UINT kIgnoredCommand = 32899;

    static constexpr int kCollapseTimerMs = 1000;
    static constexpr int kCollapsedHeight = 2;
    static constexpr int kStripHeight = 30;

    // Values of the boxes' entries, in entry order. Tools: entry index + 3001.
    static constexpr int kToolCount = 8;
    static constexpr int kFirstBoxTool = 3001;
    static constexpr std::array<int, 5> kWidths{1, 2, 5, 8, 15};
    static constexpr std::array<int, 5> kPenStyles{0, 2, 1, 3, 4};
    static constexpr std::array<int, 8> kBrushes{16, 17, 2, 3, 5, 0, 1, 4};

    // Asks for a font starting from *font; true with *font set on OK. Tests replace it.
    using FontChooser = std::function<bool(QWidget* owner, LOGFONTA* font)>;
    static void SetFontChooser(FontChooser chooser);

    explicit CWhiteBoardToolDlg(QWidget* parent = nullptr);
    ~CWhiteBoardToolDlg() override;

    // Builds the strip as a child of parent for window's model; shows it.
    BOOL Create(QWidget* parent, CWhiteBoardWnd* window);

    // Where Refresh, Refresh all, Paste and Open go (the main view, which confirms the first
    // two); without one they go to the parent when it takes messages, else to the window.
    void SetCommandForwarder(std::function<void(UINT command)> forwarder) {
        forwarder_ = std::move(forwarder);
    }
    void SetAutoHide(bool on) { autoHide_ = on; }

    void OnToolChanged();
    void OnWidthChanged();
    void OnPenStyleChanged();
    void OnBrushChanged();
    void OnColourPicked(COLORREF colour, UINT controlId);
    void OnObject();
    void OnFont();
    void OnCommand(UINT id);
    // The tip of a tool bar button: its name, with the admin-mode note for students.
    QString ToolTipText(UINT id) const;
    void UpdateToolTips();
    // One collapse step with the cursor at globalCursor.
    void OnTimerTick(QPoint globalCursor);
    void Expand();

    bool IsObjectMode() const { return objectMode_; }
    bool IsCollapsed() const { return collapsed_; }
    CImageComboBox* ToolBox() const { return toolBox_; }
    CImageComboBox* WidthBox() const { return widthBox_; }
    CImageComboBox* PenStyleBox() const { return penStyleBox_; }
    CImageComboBox* BrushBox() const { return brushBox_; }
    CColourPicker* PenColourButton() const { return penColour_; }
    CColourPicker* FillColourButton() const { return fillColour_; }
    QToolBar* Bar() const { return bar_; }
    QRect FullRect() const { return fullRect_; }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CGraphManager* Model() const;
    void SendStyleChanged();
    void ShowObjectPressed();

    QPointer<CWhiteBoardWnd> window_;
    CColourPicker* penColour_ = nullptr;
    CColourPicker* fillColour_ = nullptr;
    CImageComboBox* widthBox_ = nullptr;
    CImageComboBox* penStyleBox_ = nullptr;
    CImageComboBox* brushBox_ = nullptr;
    CImageComboBox* toolBox_ = nullptr;
    bool objectMode_ = false;
    std::unique_ptr<CImageList> toolImages_;
    std::unique_ptr<CImageList> widthImages_;
    std::unique_ptr<CImageList> penStyleImages_;
    std::unique_ptr<CImageList> brushImages_;
    QToolBar* bar_ = nullptr;
    QRect fullRect_;
    bool collapsed_ = false;
    bool autoHide_ = false;
    std::unique_ptr<QBasicTimer> timer_;
    std::function<void(UINT)> forwarder_;
};
