// A sizing docking bar of the main frame: docks on any side, shares its dock row with other
// bars, floats in a window of its own, and remembers three sizes (docked at the top or bottom,
// docked at the left or right, floating) in the bar-state profile under
// "<prefix>-QDBar-<control id>". The docking itself is QMainWindow's; the bar adds its sizes,
// the painted caption and frame, and the rules of sharing a row (NegotiateSpace).
//
// User-interface thread only.
#pragma once

#include <QDockWidget>
#include <QMargins>
#include <QSize>
#include <string_view>

#include "bars/SpaceNegotiation.h"
#include "base/BaseTypes.h"

class IniFile;
class QMainWindow;

namespace bars_internal {
class BarTitle;
class BarBody;
}  // namespace bars_internal

class CZControlBar : public QDockWidget {
    Q_OBJECT

  public:
    // Ids of the dock sides as the bar state names them.
    static constexpr UINT kDockBarTop = 59419;
    static constexpr UINT kDockBarLeft = 59420;
    static constexpr UINT kDockBarRight = 59421;
    static constexpr UINT kDockBarBottom = 59422;
    static constexpr UINT kDockBarFloat = 59423;
    // Alignment bits of Create's style (where the bar may dock).
    static constexpr DWORD kAlignLeft = 0x1000;
    static constexpr DWORD kAlignTop = 0x2000;
    static constexpr DWORD kAlignRight = 0x4000;
    static constexpr DWORD kAlignBottom = 0x8000;
    static constexpr DWORD kAlignAny = 0xF000;
    // Sizes read from a profile or a layout file are held to this many pixels.
    static constexpr int kMaxExtent = 16384;
    static constexpr QSize kDefaultSize{200, 200};
    static constexpr QSize kMinDockedSize{33, 32};
    static constexpr QSize kMinFloatSize{50, 50};

    explicit CZControlBar(QWidget* parent = nullptr);
    ~CZControlBar() override;

    // Gives the bar its name (window title), parent frame and control id and keeps the
    // alignment bits of style as the sides it may dock on. The frame then docks it
    // (QMainWindow::addDockWidget). TRUE on success.
    BOOL Create(const QString& name, QMainWindow* parent, UINT id, DWORD style);
    // The same with one default size for the docked and floating states.
    BOOL Create(const QString& name, QMainWindow* parent, QSize defaultSize, BOOL gripper, UINT id,
                DWORD style);
    UINT GetDlgCtrlID() const { return m_nId; }
    DWORD BarStyle() const { return m_dwStyle; }

    // Minimum and wanted sizes; the frame passes a panel's skin size for all four to pin the
    // bar to it.
    void SetBarSizes(int minHorzCx, int minHorzCy, int minVertCx, int minVertCy, int horzCx,
                     int horzCy, int vertCx, int vertCy);
    // The horizontal, vertical, floating and fourth size at once (the fourth is the minimum).
    void SetBorderSizes(QSize horz, QSize vert, QSize floating, QSize minimum);

    // Sizes under "<prefix>-QDBar-<id>": sizeHorzCX/CY, sizeVertCX/CY, sizeFloatCX/CY. A
    // stored size below the minimum loads as the minimum, above kMaxExtent as kMaxExtent.
    void SaveState(IniFile& profile, std::string_view prefix) const;
    void LoadState(const IniFile& profile, std::string_view prefix);
    static std::string StateSection(std::string_view prefix, UINT id);

    BOOL IsFloating() const;
    BOOL IsHorzDocked() const;
    BOOL IsVertDocked() const;
    // The side the bar is docked on (kDockBar*), kDockBarFloat when floating, 0 when it is in
    // no frame.
    UINT DockBarId() const;

    QSize HorzSize() const { return m_szHorz; }
    QSize VertSize() const { return m_szVert; }
    QSize FloatSize() const { return m_szFloat; }
    QSize MinHorzSize() const { return m_szMinHorz; }
    QSize MinVertSize() const { return m_szMinVert; }
    QSize MinFloatSize() const { return m_szMinFloat; }
    void SetHorzSize(QSize size) { m_szHorz = ClampSize(size, m_szMinHorz); }
    void SetVertSize(QSize size) { m_szVert = ClampSize(size, m_szMinVert); }
    void SetFloatSize(QSize size) { m_szFloat = ClampSize(size, m_szMinFloat); }
    // The size of the current state (horizontal, vertical or floating).
    QSize StateSize() const;

    // Set when the bar has just been shown: it keeps its length in the next negotiation.
    bool KeepSize() const { return m_bKeepSize; }
    void SetKeepSize(bool keep) { m_bKeepSize = keep; }
    // This bar as an entry of a dock row of the given direction.
    RowBar AsRowBar(bool horizontal) const;
    // Takes the negotiated length and thickness of the row entry.
    void TakeRowBar(const RowBar& entry, bool horizontal);

    // While off, resizes (by a layout being applied) do not change the stored sizes.
    void SetSizeTracking(bool on) { m_bTrackSizes = on; }
    // A left click in the client area drags, a double click docks or floats.
    void SetDragAllowed(BOOL allowed) { m_bDragAllowed = allowed; }
    BOOL DragAllowed() const { return m_bDragAllowed; }

    // Decoration, in bar coordinates: the caption strip's height, the frame around the client
    // area, and the painting of both. Derived bars draw skins.
    virtual int CaptionHeight() const;
    virtual QMargins NcCalcClient(UINT dockBarId) const;
    virtual void NcPaintGripper(QPainter& painter, const QRect& barRect);
    // The caption text shown.
    virtual QString CaptionText() const { return windowTitle(); }
    // The close button's rectangle in bar coordinates, empty when the bar has none.
    virtual QRect CloseButtonRect() const { return {}; }
    virtual void OnCloseButton() {}

    // The widget that fills the client area (owned by the bar from now on).
    void SetHostedWidget(QWidget* child);
    QWidget* HostedWidget() const { return m_pHosted; }
    // Repaints the caption strip and the frame.
    void UpdateDecoration();
    // Recomputes the frame margins (after a skin or side change).
    void UpdateFrameMargins();
    // A bar whose minimum thickness equals its wanted thickness on its side keeps exactly that
    // thickness (the frame pins its panes to the skin's sizes this way).
    void ApplyPinning();

    static QSize ClampSize(QSize size, QSize minimum);

    // The stored size of the current state, so that docking gives the bar its size.
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    bars_internal::BarTitle* Title() const { return m_pTitle; }
    bars_internal::BarBody* Body() const { return m_pBody; }

  private:
    void OnTopLevelChanged(bool floating);

    UINT m_nId = 0;
    DWORD m_dwStyle = 0;
    BOOL m_bDragAllowed = TRUE;
    QSize m_szFloat = kDefaultSize;
    QSize m_szHorz = kDefaultSize;
    QSize m_szVert = kDefaultSize;
    QSize m_szMinHorz = kMinDockedSize;
    QSize m_szMinVert = kMinDockedSize;
    QSize m_szMinFloat = kMinFloatSize;
    bool m_bKeepSize = false;
    bool m_bTrackSizes = true;
    QWidget* m_pHosted = nullptr;
    bars_internal::BarTitle* m_pTitle = nullptr;
    bars_internal::BarBody* m_pBody = nullptr;
};
