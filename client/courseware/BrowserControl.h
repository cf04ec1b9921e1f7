// The embedded browser as the courseware pane uses it: navigation calls and the two events it
// raises. The pane's logic runs on this interface alone, so it is tried with a scripted stand-in;
// the program's browser is WebEngineBrowser (internal), made by MakeWebEngineBrowser.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

class BrowserControl {
  public:
    struct Events {
        // Before a navigation starts: its address and the name of the frame it is for (empty
        // for the whole window).
        std::function<void(const QString& url, const QString& targetFrame)> beforeNavigate;
        // A document has finished loading: its address (the top document's or a frame's).
        std::function<void(const QString& url)> navigateComplete;
    };

    BrowserControl() = default;
    virtual ~BrowserControl() = default;
    BrowserControl(const BrowserControl&) = delete;
    BrowserControl& operator=(const BrowserControl&) = delete;

    // The widget to show, or null for a browser without one.
    virtual QWidget* Widget() = 0;
    virtual void SetEvents(Events events) = 0;
    // Stops the current download.
    virtual void Stop() = 0;
    // Navigates the whole window (empty targetFrame) or the named frame of the current page.
    virtual void Navigate(const QString& url, const QString& targetFrame) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    // The address of the top document.
    virtual QString LocationUrl() const = 0;
};

// The Qt WebEngine browser, a child of parent.
std::unique_ptr<BrowserControl> MakeWebEngineBrowser(QWidget* parent);
