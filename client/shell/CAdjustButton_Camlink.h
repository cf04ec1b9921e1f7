// A small skinned slider: a thumb picture dragged along a straight track drawn over a copy of
// the parent's background. Its position runs from 0 to 65535; moves are posted to the owner
// as WM_SLIDER_POSITION (wParam = position << 16 | code, lParam = the slider's handle).
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"
#include "shell/CDIB.h"
#include "shell/CPalette.h"
#include "shell/ScrollCodes.h"

inline constexpr UINT WM_SLIDER_POSITION = WM_USER + 101;

class CAdjustButton_Camlink : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxPosition = 65535;

    explicit CAdjustButton_Camlink(QWidget* parent = nullptr);
    ~CAdjustButton_Camlink() override;

    // Builds the slider at (x, y) of parent: the track is length long (horizontal) or high
    // (vertical); background is the parent's face, read at the track moved by (backgroundX,
    // backgroundY). FALSE, and nothing built, when the thumb picture cannot be loaded.
    BOOL Create(QWidget* parent, const QImage& background, int x, int y, int length, WORD position,
                UINT id, const QString& thumbPath, BOOL horizontal, const QString& tip,
                int backgroundX, int backgroundY);
    void SetPos(WORD position);
    WORD GetPos() const;
    void Draw(QPainter* dc);

    UINT GetDlgCtrlID() const { return id_; }
    QPoint ThumbPosition() const { return QPoint(thumbX_, thumbY_); }
    bool IsDragging() const { return dragging_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    int TrackLength() const;
    int ThumbLength() const;
    // Room the thumb can move in; never negative.
    int FreeLength() const;
    void PlaceThumb(WORD position);
    void Notify(UINT code);

    QPointer<QObject> owner_;
    CDIB thumb_;
    QImage background_;
    CPalette palette_;
    QRect track_;
    int thumbX_ = 0;
    int thumbY_ = 0;
    UINT id_ = 0;
    BOOL horizontal_ = TRUE;
    int grabOffset_ = 0;
    bool dragging_ = false;
};
