// The courseware pane's browser on Qt WebEngine.
//
// Events: a navigation of the top document raises beforeNavigate (no frame name) when it is
// accepted; every document that becomes ready, the top one and each frame, reports itself
// through a small script of our own that runs in an isolated world, so page scripts neither see
// nor imitate it; each document also reports its frames when they finish loading. A frame's
// report (once, however many times it came) raises beforeNavigate with the frame's name and then
// navigateComplete; the top document's raises navigateComplete. A top document that finishes
// loading without a report (a plain file, scripts off) raises navigateComplete then.
//
// Only http, https, file, about, data and blob navigations are let through (the last two
// inside pages only); everything else, script addresses included, is refused.
#pragma once

#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <memory>

#include "courseware/BrowserControl.h"

class QWebEngineProfile;
class QWebEngineView;

class WebEngineBrowser;

class WebEngineCoursePage : public QWebEnginePage {
  public:
    WebEngineCoursePage(QWebEngineProfile* profile, WebEngineBrowser* owner);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

  private:
    WebEngineBrowser* owner_;
};

class WebEngineBrowser : public BrowserControl {
  public:
    explicit WebEngineBrowser(QWidget* parent);
    ~WebEngineBrowser() override;

    QWidget* Widget() override;
    void SetEvents(Events events) override;
    void Stop() override;
    void Navigate(const QString& url, const QString& targetFrame) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    QString LocationUrl() const override;

    QWebEngineView* View() const { return view_; }

    // From the page.
    bool OnNavigationRequest(const QUrl& url, bool isMainFrame);
    void OnConsoleMessage(const QString& message);

  private:
    void OnLoadFinished(bool ok);

    Events events_;
    QString token_;  // marks our own reports
    bool topReported_ = false;
    QString lastFrameName_;  // the frame reported last, since the last top navigation
    QString lastFrameUrl_;
    QWebEngineProfile* profile_ = nullptr;
    QPointer<QWebEngineView> view_;
    WebEngineCoursePage* page_ = nullptr;
};
