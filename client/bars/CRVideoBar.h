// A remote video bar: a captioned bar whose hosted widget is its own picture area. The frame
// owns eight (ids 500 to 507, numbered 1 to 8). The video subsystem hands decoded frames to
// SetVideoImage from its decoding thread; the caption names the member whose video is shown;
// the close button, WM_CLOSE and command 32891 stop the video (CloseVideo), which tells the
// frame through the close handler so that it can stop the member's stream.
#pragma once

#include <QImage>
#include <atomic>
#include <functional>

#include "bars/CZControlBarG.h"

class CSysParam;

namespace bars_internal {
class VideoPicture;
}

class CRVideoBar : public CZControlBarG {
    Q_OBJECT

  public:
    static constexpr UINT kFirstBarId = 500;
    static constexpr int kBarCount = 8;
    static constexpr UINT kCloseVideoCommand = 32891;
    static constexpr UINT kPictureId = 65535;

    explicit CRVideoBar(QWidget* parent = nullptr);
    ~CRVideoBar() override;

    // The bar number, 1 to 8 once the frame numbered its bars, -1 before.
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }

    // A member's video goes into the bar: caption := name.
    void ShowVideo(DWORD userId, const QString& name);
    // Stops the video shown: the picture is cleared, the caption goes back to "Video" and the
    // close handler runs (once per shown video).
    void CloseVideo();
    DWORD GetUserId() const { return m_dwUserId.load(); }
    BOOL IsVideoActive() const { return m_bActive.load() ? TRUE : FALSE; }
    // Any thread: the newest decoded picture.
    void SetVideoImage(const QImage& frame);
    // The size of the picture shown (empty before the first one).
    QSize PictureSize() const;
    bars_internal::VideoPicture* Picture() const { return m_pPicture; }
    // The picture area as a plain widget (for event filters of the video subsystem).
    QWidget* PictureWidget() const;

    void SetCloseHandler(std::function<void(CRVideoBar&)> handler) {
        m_onClose = std::move(handler);
    }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    int m_nIndex = -1;
    std::atomic<DWORD> m_dwUserId{0};
    std::atomic<bool> m_bActive{false};
    bars_internal::VideoPicture* m_pPicture = nullptr;
    std::function<void(CRVideoBar&)> m_onClose;
};

// The skin's video-bar style ([VideoBar] of the skin file, held by the data object) on a
// captioned bar: the own-video bar and the eight video bars take the same.
void ApplyVideoBarSkin(CZControlBarG& bar, const CSysParam& param);
