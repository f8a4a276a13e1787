#pragma once

// The seam between the web view and the browser engine. The engine (Qt
// WebEngine, a hundred megabytes of libraries) lives in a plugin that the
// web view loads when the first one is made, so a process that shows no web
// page never maps it and one without the engine still starts. Nothing here
// may call into the platform library: the plugin links Qt only.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace plat {

// A request for a page: a GET of an address unless a method and a body are
// given (a form's POST).
struct WebRequest {
    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// What the engine asks of and tells the web view that shows it.
class WebEngineHost {
public:
    enum class Navigation { LinkClicked, FormSubmitted, BackForward, Reload, Other };
    // Why a page did not load, in the terms the view tells the user. Stopped
    // is a load stopped, refused or given up for another one: what was shown
    // stays. BadReply: the server answered with an error or nothing usable.
    enum class Failure { Stopped, Offline, NoServer, Unreachable, TimedOut, BadReply, Insecure, Other };

    virtual bool engineShouldStart(const QUrl& url, Navigation type, bool isMainFrame) = 0;
    virtual void engineDidStartLoad() = 0;
    virtual void engineDidFinishLoad() = 0;
    virtual void engineDidFailLoad(const QUrl& url, const QString& error, Failure failure) = 0;
    // The page asked for a new window at this address (a link with a target,
    // window.open). No window opens: the view decides whether the address
    // loads in its place.
    virtual void engineWantsNewWindow(const QUrl& url) = 0;
    // A script of the page raised a dialog: alert, confirm, prompt, or the
    // question whether to leave a page that asks before it is left. The
    // engine waits for no one: the answer comes back at once and is what the
    // script gets (true: confirmed, the prompt's text as it was, leave).
    enum class ScriptDialog { Alert, Confirm, Prompt, Leave };
    virtual bool engineScriptDialog(ScriptDialog kind, const QString& message) = 0;

protected:
    ~WebEngineHost() = default;
};

// One engine page with the widget that draws it. The widget is a child of
// the web view and goes with it; the host is forgotten first.
class WebEnginePage {
public:
    virtual ~WebEnginePage() = default;

    virtual QWidget* widget() = 0;
    // After this the page tells the host nothing more.
    virtual void forgetHost() = 0;

    virtual void load(const WebRequest& request) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Lets go of the page shown, its scripts with it, keeping the history,
    // before the caller loads or steps through the history: a page whose
    // script never ends would hold up any other page in its place.
    virtual void unload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant& result)> done) = 0;
    // The widget that takes the page's input, once a page has been shown.
    virtual QWidget* inputWidget() const = 0;
};

// The plugin's root object.
class WebEngineFactory {
public:
    virtual ~WebEngineFactory() = default;
    virtual WebEnginePage* createPage(WebEngineHost* host, QWidget* parent) = 0;
};

} // namespace plat

#define VZ_WEB_ENGINE_IID "vari_zidu.platform.WebEngineFactory/3"
Q_DECLARE_INTERFACE(plat::WebEngineFactory, VZ_WEB_ENGINE_IID)
