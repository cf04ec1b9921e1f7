#include "courseware/internal/WebEngineBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Our report script runs in this isolated world: page scripts share the document but not its
// variables or its console function.
constexpr quint32 kReportWorld = QWebEngineScript::ApplicationWorld;

bool IsAllowedScheme(const QString& scheme, bool isMainFrame) {
    const QString s = scheme.toLower();
    if (s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("file") ||
        s == QLatin1String("about"))
        return true;
    // Pages may build frames from their own data; the window itself is never sent to it.
    return !isMainFrame && (s == QLatin1String("data") || s == QLatin1String("blob"));
}

QString JsonText(const QJsonArray& values) {
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

}  // namespace

std::unique_ptr<BrowserControl> MakeWebEngineBrowser(QWidget* parent) {
    return std::make_unique<WebEngineBrowser>(parent);
}

WebEngineCoursePage::WebEngineCoursePage(QWebEngineProfile* profile, WebEngineBrowser* owner)
    : QWebEnginePage(profile), owner_(owner) {}

bool WebEngineCoursePage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                                  bool isMainFrame) {
    return owner_->OnNavigationRequest(url, isMainFrame);
}

void WebEngineCoursePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                                   const QString& message, int /*lineNumber*/,
                                                   const QString& /*sourceID*/) {
    owner_->OnConsoleMessage(message);
}

WebEngineBrowser::WebEngineBrowser(QWidget* parent)
    : token_(QStringLiteral("qv-course-report-%1:")
                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))) {
    // A profile of its own, kept in memory: nothing the courseware pages store stays on disk.
    // The browser owns it and deletes it after the view, since a page must go before its
    // profile.
    profile_ = new QWebEngineProfile();
    view_ = new QWebEngineView(parent);
    page_ = new WebEngineCoursePage(profile_, this);
    page_->setParent(view_);
    view_->setPage(page_);

    QWebEngineScript report;
    report.setName(QStringLiteral("qv-course-report"));
    report.setInjectionPoint(QWebEngineScript::DocumentReady);
    report.setRunsOnSubFrames(true);
    report.setWorldId(kReportWorld);
    // Each document reports itself, and also each of its frames whenever one finishes
    // loading (a frame's own report can be missed when it loads before our script is in).
    report.setSourceCode(
        QStringLiteral(
            "(function(){var T=%1;"
            "function send(o){try{console.log(T+JSON.stringify(o));}catch(e){}}"
            "send({top:window===window.top,name:String(window.name||''),"
            "url:String(location.href)});"
            "var f=document.querySelectorAll('frame,iframe');"
            "for(var i=0;i<f.length;i++)(function(el){el.addEventListener('load',function(){"
            "var u='';try{u=String(el.contentWindow.location.href);}catch(e){}"
            "if(!u)u=String(el.src||'');"
            "send({top:false,name:String(el.name||''),url:u});});})(f[i]);})();")
            .arg(JsonText(QJsonArray{token_}).mid(1).chopped(1)));
    page_->scripts().insert(report);

    QObject::connect(page_, &QWebEnginePage::loadFinished, view_,
                     [this](bool ok) { OnLoadFinished(ok); });
}

WebEngineBrowser::~WebEngineBrowser() {
    events_ = {};
    // The view (with its page) is owned by the parent widget; when the browser goes first it
    // takes the view with it so that no event reaches it afterwards.
    if (view_) {
        page_->disconnect();
        delete view_.data();
    }
    delete profile_;
}

QWidget* WebEngineBrowser::Widget() {
    return view_;
}

void WebEngineBrowser::SetEvents(Events events) {
    events_ = std::move(events);
}

void WebEngineBrowser::Stop() {
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowser::Navigate(const QString& url, const QString& targetFrame) {
    const QUrl target(url);
    if (!target.isValid() || !IsAllowedScheme(target.scheme(), targetFrame.isEmpty())) return;
    if (targetFrame.isEmpty()) {
        page_->load(target);
        return;
    }
    // A named frame of the current page: its element takes the new address; the name and the
    // address reach the script as JSON texts, never as code.
    const QString args = JsonText(QJsonArray{targetFrame, target.toString(QUrl::FullyEncoded)});
    const QString script =
        QStringLiteral(
            "(function(n,u){var e=document.getElementsByName(n);"
            "for(var i=0;i<e.length;i++){var t=e[i].tagName;"
            "if(t==='FRAME'||t==='IFRAME'){e[i].src=u;return true;}}"
            "try{if(window.frames[n]){window.frames[n].location.href=u;return true;}}"
            "catch(x){}return false;}).apply(null,%1);")
            .arg(args);
    // Our own world first; a document that does not have it yet gets the same call in its
    // page world (the name and address are still only data there).
    QPointer<QWebEnginePage> page = page_;
    page_->runJavaScript(script, kReportWorld, [page, script](const QVariant& done) {
        if (page && !done.toBool()) page->runJavaScript(script, QWebEngineScript::MainWorld);
    });
}

void WebEngineBrowser::GoBack() {
    page_->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowser::GoForward() {
    page_->triggerAction(QWebEnginePage::Forward);
}

void WebEngineBrowser::Refresh() {
    page_->triggerAction(QWebEnginePage::Reload);
}

QString WebEngineBrowser::LocationUrl() const {
    return page_->url().toString(QUrl::FullyEncoded);
}

bool WebEngineBrowser::OnNavigationRequest(const QUrl& url, bool isMainFrame) {
    if (!IsAllowedScheme(url.scheme(), isMainFrame)) return false;
    if (isMainFrame) {
        topReported_ = false;
        lastFrameName_.clear();
        lastFrameUrl_.clear();
        if (events_.beforeNavigate) events_.beforeNavigate(url.toString(QUrl::FullyEncoded), {});
    }
    return true;
}

void WebEngineBrowser::OnConsoleMessage(const QString& message) {
    if (!message.startsWith(token_)) return;
    const QJsonObject report =
        QJsonDocument::fromJson(message.mid(token_.size()).toUtf8()).object();
    const QString url = report.value(QLatin1String("url")).toString();
    if (url.isEmpty()) return;
    if (report.value(QLatin1String("top")).toBool()) {
        topReported_ = true;
        if (events_.navigateComplete) events_.navigateComplete(url);
        return;
    }
    const QString name = report.value(QLatin1String("name")).toString();
    // A frame may be reported by itself and by its parent: once is enough.
    if (name == lastFrameName_ && url == lastFrameUrl_) return;
    lastFrameName_ = name;
    lastFrameUrl_ = url;
    if (events_.beforeNavigate) events_.beforeNavigate(url, name);
    if (events_.navigateComplete) events_.navigateComplete(url);
}

void WebEngineBrowser::OnLoadFinished(bool ok) {
    if (!ok || topReported_) return;
    topReported_ = true;
    if (events_.navigateComplete) events_.navigateComplete(LocationUrl());
}
