// The picture area of a video bar: shows the newest frame handed to it, scaled to fit with its
// proportions kept, on black. Frames may come from any thread; painting happens on the
// user-interface thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

namespace bars_internal {

class VideoPicture : public QWidget {
    Q_OBJECT

  public:
    explicit VideoPicture(QWidget* parent = nullptr);

    // Any thread: keeps the frame and queues a repaint.
    void SetFrame(const QImage& frame);
    void Clear();
    QSize FrameSize() const;
    // How many frames were handed over (for tests and statistics).
    int FramesReceived() const { return framesReceived_.load(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    mutable std::mutex lock_;
    QImage frame_;  // guarded by lock_
    std::atomic<bool> repaintQueued_{false};
    std::atomic<int> framesReceived_{0};
};

}  // namespace bars_internal
