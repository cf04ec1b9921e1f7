// The two widgets a sizing bar is made of: the caption strip (QDockWidget's title bar, where a
// drag starts) and the body that frames the hosted widget. Both paint their part of the bar's
// decoration by asking the bar to paint itself in bar coordinates.
#pragma once

#include <QWidget>

class CZControlBar;

namespace bars_internal {

class BarTitle : public QWidget {
    Q_OBJECT

  public:
    explicit BarTitle(CZControlBar* bar);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    CZControlBar* bar_;
    bool pressedClose_ = false;
};

class BarBody : public QWidget {
    Q_OBJECT

  public:
    explicit BarBody(CZControlBar* bar);
    // The bar's stored size for its state, less the caption: docking starts from it.
    QSize sizeHint() const override;
    void SetHosted(QWidget* child);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CZControlBar* bar_;
};

// Paints the bar's decoration into a widget that is part of the bar.
void PaintBarPart(CZControlBar* bar, QWidget* part, QPaintEvent* event);

}  // namespace bars_internal
