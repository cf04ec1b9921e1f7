// A combo box whose entries are pictures of an image list (one per entry, no text): an
// entry's data is the index of its picture. The selected entry is drawn on blue, the others
// on white, and an entry without a picture draws nothing. Without owner drawing it is a plain
// combo box. Either way it has the flat frame.
#pragma once

#include <QComboBox>
#include <memory>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

class CImageList;
class FlatFrameTracker;

class CImageComboBox : public QComboBox {
    Q_OBJECT

  public:
    // Item states of DrawItem.
    static constexpr UINT ODS_SELECTED = 0x0001;
    static constexpr UINT ODS_DISABLED = 0x0004;
    static constexpr UINT ODS_FOCUS = 0x0010;
    static constexpr COLORREF kSelectedBackground = RGB(0, 0, 255);
    static constexpr COLORREF kItemBackground = RGB(255, 255, 255);

    explicit CImageComboBox(QWidget* parent = nullptr);
    ~CImageComboBox() override;

    // The owner's pictures; null until the owner sets them (nothing is drawn without them).
    CImageList* m_pImageList = nullptr;

    void SetOwnerDraw(bool ownerDraw);
    bool IsOwnerDraw() const { return ownerDraw_; }
    // Adds an entry showing picture imageIndex; its position.
    int AddString(int imageIndex);
    // The entry's size: its picture's width and height + 2; an empty size without a picture.
    QSize MeasureItem(qintptr itemData) const;
    void DrawItem(QPainter* dc, const QRect& rect, qintptr itemData, UINT state) const;

    int FrameState() const;
    bool IsFramePressed() const;
    bool IsHoverTimerRunning() const;
    // The hover flag all image combo boxes share.
    static bool HoverFlag();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int DropWidth() const;

    bool ownerDraw_ = true;
    FlatFrameTracker* tracker_;  // owned by this box as its child
};
