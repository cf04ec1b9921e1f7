// A browser that costs nothing until it is needed. The embedded web engine starts several
// processes and a few hundred megabytes with its first view, and a shown view makes every
// repaint of the window go through the compositor; most lessons never open a course page.
// This stand-in shows an empty widget (the blank page) and makes the real browser only when
// there is a page to show where it can be seen: a navigation while the widget is shown, the
// widget shown with a navigation kept, or Start (a page change of the class has come). Until
// then a whole-window navigation is kept and loaded at the start (the last one wins); the blank
// page, frame navigations and the history commands do nothing, since there is no document yet.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "courseware/BrowserControl.h"

class QWidget;

class LazyBrowser : public BrowserControl {
  public:
    using Factory = std::function<std::unique_ptr<BrowserControl>(QWidget* parent)>;

    // factory makes the real browser as a child of the widget given to it.
    explicit LazyBrowser(Factory factory);
    ~LazyBrowser() override;

    // Makes the real browser now (once) and loads the kept navigation.
    void Start();
    bool Started() const { return real_ != nullptr; }
    // The whole-window address kept for the start; empty when none.
    const QString& PendingUrl() const { return pendingUrl_; }

    QWidget* Widget() override;
    void SetEvents(Events events) override;
    void Stop() override;
    void Navigate(const QString& url, const QString& targetFrame) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    QString LocationUrl() const override;

  private:
    Factory factory_;
    Events events_;
    QString pendingUrl_;
    QPointer<QWidget> container_;
    std::unique_ptr<BrowserControl> real_;
    bool starting_ = false;
};
