#include "shell/desktop_shell.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/strfmt.h"
#include "diag/log_ring.h"
#include "shell/body_route.h"
#include "shell/crash_policy.h"
#include "shell/engine_switches.h"
#include "shell/open_url.h"
#include "shell/page_bootstrap.h"
#include "shell/page_bridge.h"

namespace lumeno {

namespace {

const char* const kScheme = "lumeno";
const char* const kHost = "app";
const char* const kStartUrl = "lumeno://app/";

QString toQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QString& text) { return text.toUtf8().toStdString(); }

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isAppUrl(const QUrl& url) {
  return url.scheme() == QLatin1String(kScheme) && url.host() == QLatin1String(kHost);
}

// Hands a slot's body to the engine as it reads, without a second copy in a QByteArray.
class BodyDevice : public QIODevice {
 public:
  BodyDevice(std::string body, QObject* parent) : QIODevice(parent), body_(std::move(body)) {
    open(QIODevice::ReadOnly);
  }
  qint64 size() const override { return static_cast<qint64>(body_.size()); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min(maxSize, size() - pos());
    if (n <= 0) return 0;
    std::memcpy(data, body_.data() + pos(), static_cast<std::size_t>(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::string body_;
};

// Serves the embedded front end from memory, and body slots to the app's own page. The reply
// API of this engine carries a content type only; the cache rule is met by the engine never
// caching custom-scheme replies and by clearing its HTTP cache when the embedded build changes.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AssetSchemeHandler(AssetHandler assets, BodySlots* bodies, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), assets_(std::move(assets)), bodies_(bodies) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (!isAppUrl(job->requestUrl())) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    if (job->requestMethod() != "GET" && job->requestMethod() != "HEAD") {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    const std::string path = toStdString(job->requestUrl().path());
    if (auto slotId = bodySlotIdOf(path)) {
      serveBody(job, *slotId);
      return;
    }
    AssetResponse response = assets_(path);
    if (response.status != 200) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The bytes live in the executable's read-only data for the whole run: no copy.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromRawData(response.body.data(),
                                            static_cast<qsizetype>(response.body.size())));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(response.contentType), buffer);
  }

 private:
  // A slot is the app page's alone: any other initiator (another origin, an opaque sandboxed
  // frame, a typed address) is refused before the slot is touched.
  void serveBody(QWebEngineUrlRequestJob* job, std::string_view slotId) {
    if (bodies_ == nullptr || !isAppUrl(job->initiator())) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    std::optional<std::string> body = bodies_->take(slotId);
    if (!body) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    job->reply(QByteArrayLiteral("application/octet-stream"),
               new BodyDevice(std::move(*body), job));
  }

  AssetHandler assets_;
  BodySlots* bodies_;
};

// Keeps the view on the embedded origin; web links go to the user's browser.
class ShellPage : public QWebEnginePage {
 public:
  ShellPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> openExternal,
            QObject* parent, bool catcher = false)
      : QWebEnginePage(profile, parent), openExternal_(std::move(openExternal)), catcher_(catcher) {
    if (catcher_) return;
    // Some navigations (about:blank among them) commit without asking
    // acceptNavigationRequest; whatever the main frame ends up showing, the app comes back.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
      if (url.isEmpty() || isAppUrl(url)) return;
      goLogPush("ERROR", "page: the main frame left the app for %s; loading the app again",
                toStdString(url.scheme()).c_str());
      load(QUrl(QString::fromLatin1(kStartUrl)));
    });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;
    if (isAppUrl(url) && !catcher_) return true;
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
      openExternal_(url);
    if (catcher_) deleteLater();
    return false;
  }

  // window.open and target="_blank": a hidden page takes the first address, hands it to the
  // browser and goes away.
  QWebEnginePage* createWindow(WebWindowType) override {
    return new ShellPage(profile(), openExternal_, this, true);
  }

 private:
  std::function<void(const QUrl&)> openExternal_;
  bool catcher_;
};

class MainWindow : public QMainWindow, public WindowControl {
 public:
  explicit MainWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

  // The page whose unload handlers run before the window closes.
  void setPage(QWebEnginePage* page) { page_ = page; }

  void setSize(int width, int height) override { resize(width, height); }

  void center() override {
    QScreen* where = screen();
    if (where == nullptr) return;
    QRect area = where->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }

  std::optional<std::vector<ScreenInfo>> screens() override {
    std::vector<ScreenInfo> out;
    QScreen* current = screen();
    for (QScreen* each : QGuiApplication::screens()) {
      QSize size = each->geometry().size();
      out.push_back({size.width(), size.height(), each == current});
    }
    return out;
  }

  WindowState size() override { return {width(), height()}; }

  bool isFullScreen() override { return QMainWindow::isFullScreen(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Deleting a page skips its beforeunload and pagehide handlers, where it marks a clean exit
    // and saves its log tail. So the page is asked to close first; the window follows once it
    // agrees, or after a grace period when it does not answer.
    if (page_ != nullptr && !pageDone_) {
      event->ignore();
      if (!pageAsked_) {
        pageAsked_ = true;
        connect(page_, &QWebEnginePage::windowCloseRequested, this, &MainWindow::pageClosed);
        QTimer::singleShot(kPageCloseGrace, this, &MainWindow::pageClosed);
        page_->triggerAction(QWebEnginePage::RequestClose);
      }
      return;
    }
    if (!closed_) {
      closed_ = true;
      onClose_();
    }
    event->accept();
  }

 private:
  static constexpr std::chrono::milliseconds kPageCloseGrace{3000};

  void pageClosed() {
    if (pageDone_) return;
    pageDone_ = true;
    close();
  }

  std::function<void()> onClose_;
  QWebEnginePage* page_ = nullptr;
  bool pageAsked_ = false;
  bool pageDone_ = false;
  bool closed_ = false;
};

const char* terminationReason(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
      return "normal exit";
    case QWebEnginePage::AbnormalTerminationStatus:
      return "abnormal exit";
    case QWebEnginePage::CrashedTerminationStatus:
      return "crashed";
    case QWebEnginePage::KilledTerminationStatus:
      return "killed";
  }
  return "unknown";
}

// Brings the page back when its renderer process ends (a crash, out of memory, killed): the
// window, the bound methods and everything native stay as they are, and the page starts again
// as after a restart. A page that dies again right away is not reloaded in a loop: the user
// is asked first.
class PageCrashGuard : public QObject {
 public:
  PageCrashGuard(QWebEnginePage* page, QWidget* window, ShellPort& shell)
      : QObject(window), page_(page), window_(window), shell_(shell) {
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &PageCrashGuard::onTerminated);
  }

  // The window is closing: nothing is to be reloaded any more.
  void dismiss() {
    closing_ = true;
    // Closed before the window itself, so that the window is the last one and ends the app.
    if (box_) box_->close();
  }

 private:
  void onTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    if (closing_) return;
    const char* reason = terminationReason(status);
    if (policy_.onCrash(CrashPolicy::Clock::now()) == CrashPolicy::Action::Reload) {
      report(strfmt("page: the renderer process ended (%s, exit code %d); reloading the page",
                    reason, exitCode));
      reload();
      return;
    }
    report(
        strfmt("page: the renderer process ended again (%s, exit code %d); asking before "
               "reloading",
               reason, exitCode));
    if (box_) return;
    box_ = new QMessageBox(QMessageBox::Warning, window_->windowTitle(),
                           QStringLiteral("The page stopped working again shortly after it was "
                                          "reloaded."),
                           QMessageBox::NoButton, window_);
    QPushButton* reloadButton = box_->addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
    box_->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    box_->setDefaultButton(reloadButton);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    connect(box_, &QMessageBox::finished, this, [this, reloadButton] {
      if (closing_ || box_ == nullptr) return;
      bool again = box_->clickedButton() == reloadButton;
      box_ = nullptr;
      if (again) {
        reload();
      } else {
        window_->close();
      }
    });
    box_->open();
  }

  void report(const std::string& line) {
    goLogPush("ERROR", "%s", line.c_str());
    shell_.shellLog(line);
  }

  void reload() { page_->load(QUrl(QString::fromLatin1(kStartUrl))); }

  QWebEnginePage* page_;
  QWidget* window_;
  ShellPort& shell_;
  CrashPolicy policy_;
  QPointer<QMessageBox> box_;
  bool closing_ = false;
};

int gSignalWrite = -1;

void onTerminationSignal(int) {
  if (gSignalWrite >= 0) {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(gSignalWrite, &byte, 1);
  }
}

void clearCacheOnNewBuild(QWebEngineProfile& profile, const std::string& buildId) {
  QDir().mkpath(profile.persistentStoragePath());
  QFile marker(profile.persistentStoragePath() + QStringLiteral("/embedded-build-id"));
  QByteArray current = QByteArray::fromStdString(buildId);
  if (marker.open(QIODevice::ReadOnly) && marker.readAll() == current) return;
  marker.close();
  profile.clearHttpCache();
  if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) marker.write(current);
}

}  // namespace

struct DesktopShell::Impl {
  std::mutex postMu;
  PageBridge* bridge = nullptr;  // set while the page exists; guarded by postMu
  MainWindow* window = nullptr;  // guarded by postMu

  // Runs fn on the Qt thread with the bridge, when the page still exists.
  void postToBridge(std::function<void(PageBridge&)> fn) {
    std::lock_guard lock(postMu);
    if (bridge == nullptr) return;
    PageBridge* target = bridge;
    QMetaObject::invokeMethod(
        target, [target, fn = std::move(fn)] { fn(*target); }, Qt::QueuedConnection);
  }

  void startCall(Dispatcher& dispatcher, const QString& id, const QString& method,
                 const QString& argsJson) {
    dispatcher.call(toStdString(method), toStdString(argsJson),
                    [this, id](bool ok, const std::string& payload) {
                      postToBridge([id, ok, text = toQString(payload)](PageBridge& target) {
                        emit target.finished(id, ok, text);
                      });
                    });
  }
};

DesktopShell::DesktopShell() : impl_(std::make_unique<Impl>()) {}

DesktopShell::~DesktopShell() = default;

void DesktopShell::emitEvent(const std::string& name, const Json& payload) {
  impl_->postToBridge([name = toQString(name), text = toQString(dumpJson(payload))](
                          PageBridge& target) { emit target.event(name, text); });
}

std::string DesktopShell::openUrl(const std::string& url) {
  std::string error = openInBrowser(url, processEnv);
  // Without a browser the user can still open the address by hand: the page shows it.
  if (!error.empty() && isBrowserUrl(url)) {
    auto browser = processEnv("BROWSER");
    std::string program = browser && !browser->empty() ? *browser : "xdg-open";
    emitEvent("openUrlFailed", Json{{"url", url}, {"program", program}, {"error", error}});
  }
  return error;
}

void DesktopShell::shellLog(const std::string& line) {
  std::fprintf(stderr, "INF | %s\n", line.c_str());
  std::fflush(stderr);
}

void DesktopShell::quit() {
  std::lock_guard lock(impl_->postMu);
  if (impl_->window == nullptr) return;
  QMetaObject::invokeMethod(
      impl_->window, [w = impl_->window] { w->close(); }, Qt::QueuedConnection);
}

std::string DesktopShell::run(const ShellOptions& options) {
  if (options.dispatcher == nullptr || !options.assets) {
    return "shell options lack a dispatcher or assets";
  }
  auto nonEmpty = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!nonEmpty("DISPLAY") && !nonEmpty("WAYLAND_DISPLAY") && !nonEmpty("QT_QPA_PLATFORM")) {
    return "no display available (DISPLAY and WAYLAND_DISPLAY are unset)";
  }
  // The engine's sandbox cannot start as root; for any other user it stays on.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);

  const bool hasGpu = hasGpuRenderNode();
  // What the user set stays.
  for (const auto& [name, value] : windowRenderingEnv(hasGpu)) {
    ::setenv(name.c_str(), value.c_str(), 0);
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Command-line arguments are not ours to read; Qt gets the program name and the engine's
  // switches for this machine.
  static std::vector<std::string> arguments = [hasGpu] {
    std::vector<std::string> out{"sentrova-desktop"};
    for (auto& each : engineSwitches(hasGpu)) out.push_back(std::move(each));
    return out;
  }();
  static std::vector<char*> argv = [] {
    std::vector<char*> out;
    for (auto& each : arguments) out.push_back(each.data());
    out.push_back(nullptr);
    return out;
  }();
  int argc = static_cast<int>(arguments.size());
  QApplication application(argc, argv.data());
  QApplication::setApplicationName(toQString(options.dataDirName));
  QApplication::setOrganizationName(QString());
  QApplication::setQuitOnLastWindowClosed(true);

  std::string result;
  {
    QWebEngineProfile profile(
        toQString(options.dataDirName.empty() ? "default" : options.dataDirName));
    profile.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    clearCacheOnNewBuild(profile, options.assetBuildId);
    profile.installUrlSchemeHandler(
        kScheme, new AssetSchemeHandler(options.assets, options.bodySlots, &profile));

    PageCrashGuard* crashGuard = nullptr;
    MainWindow window([&options, &crashGuard] {
      if (crashGuard != nullptr) crashGuard->dismiss();
      if (options.shutdown) options.shutdown();
    });
    window.setWindowTitle(toQString(options.title));
    window.resize(options.width, options.height);
    window.setMinimumSize(options.minWidth, options.minHeight);
    QColor background(options.backgroundRed, options.backgroundGreen, options.backgroundBlue,
                      options.backgroundAlpha);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    auto* view = new QWebEngineView(&window);
    auto openExternal = [this](const QUrl& url) {
      std::string error = openUrl(toStdString(url.toString()));
      if (!error.empty()) shellLog(error);
    };
    auto* page = new ShellPage(&profile, openExternal, view);
    page->setBackgroundColor(background);
    window.setPage(page);
    crashGuard = new PageCrashGuard(page, &window, *this);

    auto* channel = new QWebChannel(page);
    auto* bridge = new PageBridge(
        [this, &options](const QString& id, const QString& method, const QString& argsJson) {
          impl_->startCall(*options.dispatcher, id, method, argsJson);
        },
        channel);
    channel->registerObject(QStringLiteral("lumenoBridge"), bridge);
    page->setWebChannel(channel);

    QFile channelLibrary(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelLibrary.open(QIODevice::ReadOnly)) return "the web channel library is missing";
    QWebEngineScript bootstrap;
    bootstrap.setName(QStringLiteral("lumeno-bootstrap"));
    bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bootstrap.setWorldId(QWebEngineScript::MainWorld);
    bootstrap.setRunsOnSubFrames(false);
    bootstrap.setSourceCode(QString::fromUtf8(channelLibrary.readAll()) +
                            toQString(pageBootstrapScript(options.dispatcher->methods().names(),
                                                          options.preloadedAnswers)));
    page->scripts().insert(bootstrap);

    // A new document (reload, crash recovery) will never read what the old one left waiting.
    if (options.bodySlots != nullptr) {
      QObject::connect(page, &QWebEnginePage::loadStarted, &window,
                       [bodies = options.bodySlots] { bodies->clear(); });
      QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &window,
                       [bodies = options.bodySlots] { bodies->clear(); });
    }
    QObject::connect(page, &QWebEnginePage::loadFinished, &window, [&options, &window](bool ok) {
      if (ok && options.domReady) options.domReady(window);
    });
    view->setPage(page);
    window.setCentralWidget(view);

    {
      std::lock_guard lock(impl_->postMu);
      impl_->bridge = bridge;
      impl_->window = &window;
    }

    // A desktop session ends applications with SIGTERM; that closes the window like the user
    // would, so the window size is saved.
    int fds[2];
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      gSignalWrite = fds[1];
      signalNotifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
      QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &window,
                       [&window, fd = fds[0]] {
                         char byte;
                         [[maybe_unused]] auto n = ::read(fd, &byte, 1);
                         window.close();
                       });
      struct sigaction action {};
      action.sa_handler = onTerminationSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(SIGTERM, &action, nullptr);
      ::sigaction(SIGINT, &action, nullptr);
    }

    if (options.startup) options.startup(window);
    window.show();
    page->load(QUrl(QString::fromLatin1(kStartUrl)));

    int status = QApplication::exec();
    if (status != 0) result = "event loop ended with status " + std::to_string(status);

    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    if (signalNotifier) {
      signalNotifier.reset();
      gSignalWrite = -1;
      ::close(fds[0]);
      ::close(fds[1]);
    }
    {
      std::lock_guard lock(impl_->postMu);
      impl_->bridge = nullptr;
      impl_->window = nullptr;
    }
    // The page must go before its profile.
    window.takeCentralWidget();
    delete view;
  }
  return result;
}

}  // namespace lumeno
