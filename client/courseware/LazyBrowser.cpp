#include "courseware/LazyBrowser.h"

#include <QPalette>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace {

bool IsBlank(const QString& url) {
    return url.isEmpty() || url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
}

// The place of the browser in the window; the owner hears of every showing.
class BrowserPlace : public QWidget {
  public:
    explicit BrowserPlace(std::function<void()> onShow) : onShow_(std::move(onShow)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The blank page of a browser not yet made.
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }
    void Forget() { onShow_ = nullptr; }

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onShow_) onShow_();
    }

  private:
    std::function<void()> onShow_;
};

}  // namespace

LazyBrowser::LazyBrowser(Factory factory) : factory_(std::move(factory)) {
    container_ = new BrowserPlace([this] {
        if (!pendingUrl_.isEmpty()) Start();
    });
}

LazyBrowser::~LazyBrowser() {
    events_ = {};
    if (container_) static_cast<BrowserPlace*>(container_.data())->Forget();
    // The real browser takes its view with it; the place goes after it.
    real_.reset();
    delete container_.data();
}

void LazyBrowser::Start() {
    if (real_ || starting_ || !factory_) return;
    starting_ = true;
    real_ = factory_(container_.data());
    starting_ = false;
    if (!real_) return;
    if (container_) {
        if (QWidget* view = real_->Widget()) {
            container_->layout()->addWidget(view);
            view->show();
        }
    }
    real_->SetEvents(events_);
    const QString url = std::exchange(pendingUrl_, QString());
    if (!IsBlank(url)) real_->Navigate(url, {});
}

QWidget* LazyBrowser::Widget() {
    return container_.data();
}

void LazyBrowser::SetEvents(Events events) {
    events_ = std::move(events);
    if (real_) real_->SetEvents(events_);
}

void LazyBrowser::Stop() {
    if (real_) real_->Stop();
}

void LazyBrowser::Navigate(const QString& url, const QString& targetFrame) {
    if (real_) {
        real_->Navigate(url, targetFrame);
        return;
    }
    if (!targetFrame.isEmpty()) return;
    pendingUrl_ = IsBlank(url) ? QString() : url;
    // A page where it can be seen needs the browser now.
    if (!pendingUrl_.isEmpty() && container_ && container_->isVisible()) Start();
}

void LazyBrowser::GoBack() {
    if (real_) real_->GoBack();
}

void LazyBrowser::GoForward() {
    if (real_) real_->GoForward();
}

void LazyBrowser::Refresh() {
    if (real_) real_->Refresh();
}

QString LazyBrowser::LocationUrl() const {
    return real_ ? real_->LocationUrl() : QString();
}
