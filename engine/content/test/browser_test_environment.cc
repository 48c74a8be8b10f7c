// The page tests' main-process stack and their web contents recorder.
#include "engine/content/test/browser_test_environment.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/base/run_loop.h"
#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/net/service/network_service.h"
#include "gtest/gtest.h"

namespace engine::test {

// Gives a page test the main process's side of the engine and a record of what its web contents
// does. The environment owns the child process environment, starts one network service the first
// time a loader factory is asked for, and holds the network contexts until its own end. The
// recorder is a watcher: its callbacks turn reports into text, store the text and then wake a wait
// in progress. A wait asks its condition again after such a wake-up, which is why text has to be
// stored before the wake-up.
BrowserTestEnvironment::BrowserTestEnvironment()
    : children_(std::make_unique<ChildProcessTestEnvironment>()) {}

BrowserTestEnvironment::~BrowserTestEnvironment() {
  // Teardown runs from the users to what they use: factories, then the contexts that made them,
  // then the service that made the contexts, and only then the threads in children_. The renderer
  // hosts go last, once the children have been shut down.
  network_factory_.reset();
  websocket_factory_.reset();
  network_context_.reset();
  partition_contexts_.clear();
  network_service_.reset();
  children_.reset();
  RenderProcessHost::DestroyAll();
}

scoped_refptr<UrlLoaderFactory>
BrowserTestEnvironment::GetNetworkLoaderFactory() {
  // The factory doubles as the mark that the shared context is complete, so later calls return the
  // same one. After a failure it is still null and the next call tries again.
  if (network_factory_)
    return network_factory_;
  if (!StartNetworkService())
    return nullptr;
  NetworkContextParamsRecord params;
  params.user_agent = "VornelleTest/1";
  network_context_ = network_service_->CreateNetworkContext(params);
  if (!network_context_)
    return nullptr;
  network_factory_ = network_context_->CreateUrlLoaderFactory({});
  websocket_factory_ = network_context_->CreateWebSocketFactory();
  return network_factory_;
}

bool BrowserTestEnvironment::AddTrustedRootCertificates(
    const std::string& pem) {
  // Asking for the factory first makes network_context_ exist; when that fails, the && stops
  // before a null context is used.
  return GetNetworkLoaderFactory() &&
         network_context_->AddTrustedRootCertificates(pem);
}

scoped_refptr<WebSocketFactory>
BrowserTestEnvironment::GetNetworkWebSocketFactory() {
  if (!GetNetworkLoaderFactory())
    return nullptr;
  // The loader call above made both factories together, so its success means this one has been set
  // too.
  return websocket_factory_;
}

bool BrowserTestEnvironment::StartNetworkService() {
  if (network_service_)
    return true;
  network_service_ = std::make_unique<NetworkService>();
  if (network_service_->Start())
    return true;
  // A service that did not start is dropped, so a set network_service_ means a started one and a
  // later call begins afresh.
  network_service_.reset();
  return false;
}

scoped_refptr<UrlLoaderFactory>
BrowserTestEnvironment::CreateNetworkLoaderFactoryFor(
    StoragePartition* partition,
    scoped_refptr<WebSocketFactory>* websocket_factory) {
  // Each call makes a context of its own and nothing is cached per partition. On a null return the
  // caller's websocket_factory is left as it was.
  CookieManager* cookies = partition->GetCookieManagerForBrowserProcess();
  if (!cookies || !StartNetworkService())
    return nullptr;
  NetworkContextParamsRecord params;
  params.user_agent = "VornelleTest/1";
  std::unique_ptr<NetworkContextHandle> context =
      network_service_->CreateNetworkContext(params);
  if (!context)
    return nullptr;
  // Set before either factory is made, so that no request can go out of this context without the
  // partition's cookies.
  context->SetCookieAccessDelegate(cookies->GetCookieAccessDelegateRunner());
  scoped_refptr<UrlLoaderFactory> factory =
      context->CreateUrlLoaderFactory({});
  if (websocket_factory)
    *websocket_factory = context->CreateWebSocketFactory();
  // The context is moved last, after both factories were made through the local; it then lives
  // until the destructor clears the list.
  partition_contexts_.push_back(std::move(context));
  return factory;
}

WebContentsRecorder::WebContentsRecorder(WebContents* contents)
    : contents_(contents) {
  contents_->AddWatcher(this);
}

WebContentsRecorder::~WebContentsRecorder() {
  // contents_ is null when the web contents went first, and then there is nothing to unregister
  // from.
  if (contents_)
    contents_->RemoveWatcher(this);
}

std::vector<std::string> WebContentsRecorder::ConsoleTexts() const {
  std::vector<std::string> texts;
  // Verbose entries are stored in console_ as well and are filtered out here, not on arrival.
  for (const auto& [level, text] : console_) {
    if (level >= int(ConsoleMessageLevel::kInfo))
      texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> WebContentsRecorder::Reports() const {
  std::vector<std::string> lines;
  // Reads the log lines, where the level is already text: "console 1 r fetch ok" gives "fetch ok"
  // after 12 characters of prefix, and "console 3 boom" gives "error: boom" after 10. Info lines
  // without "r " and other levels are passed over.
  for (const std::string& line : log_) {
    if (line.rfind("console 1 r ", 0) == 0)
      lines.push_back(line.substr(12));
    else if (line.rfind("console 3 ", 0) == 0)
      lines.push_back("error: " + line.substr(10));
  }
  return lines;
}

std::vector<std::string> WebContentsRecorder::WaitForConsoleTextsBefore(
    const std::string& marker) {
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<std::string> texts = ConsoleTexts();
    return std::find(texts.begin(), texts.end(), marker) != texts.end();
  })) << "no console text " << marker;
  std::vector<std::string> texts = ConsoleTexts();
  // With the texts a, b, end, c and the marker end, a and b remain. After a failed wait the marker
  // is not found, the erased range is empty and all texts are returned.
  texts.erase(std::find(texts.begin(), texts.end(), marker), texts.end());
  return texts;
}

// Waits look at the whole log, so a test that waits twice for the same kind of line has to clear
// in between. last_redirect_chain_ is kept until the next finished navigation replaces it.
void WebContentsRecorder::Clear() {
  log_.clear();
  observer_log_.clear();
  page_metadata_log_.clear();
  console_.clear();
  console_sources_.clear();
}

bool WebContentsRecorder::Has(const std::string& prefix) const {
  for (const std::string& line : log_) {
    // A line shorter than the prefix compares unequal; an empty prefix matches the first line
    // there is.
    if (line.compare(0, prefix.size(), prefix) == 0)
      return true;
  }
  return false;
}

bool WebContentsRecorder::WaitUntil(const std::function<bool()>& done) {
  // The condition is asked before waiting, so one already met returns at once. Each turn runs a
  // new loop with a full deadline, which therefore limits the time between two reports and not the
  // whole wait.
  while (!done()) {
    RunLoop loop;
    wake_ = loop.QuitClosure();
    bool woke = WaitFor(loop);
    // The closure belongs to this turn's loop and must not stay behind for a report that comes
    // while nobody waits.
    wake_.Reset();
    if (!woke)
      return false;
  }
  return true;
}

bool WebContentsRecorder::WaitForLine(const std::string& prefix) {
  return WaitUntil([&] { return Has(prefix); });
}

bool WebContentsRecorder::WaitForLoadStop() {
  // Prefixes match from the start of a line, so "load " does not take a "fail-load " line. Without
  // "gone " a renderer that died while loading would hold the test until the deadline.
  return WaitUntil(
      [&] { return Has("load ") || Has("fail-load ") || Has("gone "); });
}

bool WebContentsRecorder::WaitForObserverEntry(const std::string& entry) {
  return WaitUntil([&] {
    return std::find(observer_log_.begin(), observer_log_.end(), entry) !=
           observer_log_.end();
  });
}

void WebContentsRecorder::Add(std::string line) {
  log_.push_back(std::move(line));
  if (wake_)
    wake_.Run();
}

void WebContentsRecorder::DidStartNavigation(NavigationHandle* navigation) {
  Add("start " + navigation->GetUrl().spec() +
      (navigation->IsSameDocument() ? " same-document" : ""));
}

void WebContentsRecorder::DidRedirectNavigation(NavigationHandle* navigation) {
  Add("redirect " + navigation->GetUrl().spec());
}

void WebContentsRecorder::ReadyToCommitNavigation(
    NavigationHandle* navigation) {
  Add("ready-to-commit " + navigation->GetUrl().spec());
}

void WebContentsRecorder::DidFinishNavigation(NavigationHandle* navigation) {
  // The chain is replaced before Add wakes a waiter, so a test that has seen the finish line reads
  // the chain of that same navigation.
  last_redirect_chain_.clear();
  for (const CanonicalUrl& url : navigation->GetRedirectChain())
    last_redirect_chain_.push_back(url.spec());
  Add("finish " + navigation->GetUrl().spec() +
      " committed=" + (navigation->HasCommitted() ? "1" : "0") +
      " error=" + std::to_string(navigation->GetNetErrorCode()) +
      (navigation->IsSameDocument() ? " same-document" : ""));
}

void WebContentsRecorder::DOMContentLoaded(RenderFrameHost* frame) {
  Add("dom-content-loaded");
}

void WebContentsRecorder::DidFinishLoad(RenderFrameHost* frame,
                                        const CanonicalUrl& url) {
  Add("load " + url.spec());
}

void WebContentsRecorder::DidFailLoad(RenderFrameHost* frame,
                                      const CanonicalUrl& url,
                                      int net_error) {
  Add("fail-load " + url.spec() + " " + std::to_string(net_error));
}

void WebContentsRecorder::TitleWasSet(const std::string& title) {
  Add("title " + title);
}

void WebContentsRecorder::DidUpdateFaviconCandidates(
    const std::vector<FaviconCandidate>& candidates) {
  std::string line = "icons";
  for (const FaviconCandidate& candidate : candidates)
    line +=
        " " + std::to_string(int(candidate.icon_type)) + ":" + candidate.url;
  // Kept out of log_, so Has and WaitForLine do not see it; the wake-up lets a WaitUntil condition
  // look at page_metadata_log_. An empty candidate list still leaves the bare line "icons".
  page_metadata_log_.push_back(std::move(line));
  if (wake_)
    wake_.Run();
}

void WebContentsRecorder::DidChangeThemeColor(std::optional<uint32_t> color) {
  char text[16] = "none";
  // Eight hex digits with leading zeros, so 0xFF00FF00 becomes "#ff00ff00", which with its
  // terminating null takes 10 of the 16 bytes. Without a colour the text stays "none".
  if (color)
    snprintf(text, sizeof(text), "#%08x", *color);
  page_metadata_log_.push_back(std::string("theme ") + text);
  if (wake_)
    wake_.Run();
}

void WebContentsRecorder::OnConsoleMessage(RenderFrameHost* frame,
                                           ConsoleMessageLevel level,
                                           const std::string& text,
                                           int line,
                                           const std::string& source) {
  static constexpr char kObserverPrefix[] = "observer: ";
  // sizeof counts the terminating null, hence the minus one for a prefix of 10 characters. A
  // verbose "observer: DidFinishLoad" is stored as "DidFinishLoad" and goes into none of the other
  // lists.
  if (level == ConsoleMessageLevel::kVerbose &&
      text.compare(0, sizeof(kObserverPrefix) - 1, kObserverPrefix) == 0) {
    observer_log_.push_back(text.substr(sizeof(kObserverPrefix) - 1));
    if (wake_)
      wake_.Run();
    return;
  }
  // Both lists are filled before Add wakes the waiter, because ConsoleTexts reads console_ and not
  // the log.
  console_.emplace_back(int(level), text);
  console_sources_.push_back(std::to_string(line) + " " + text + " " + source);
  Add("console " + std::to_string(int(level)) + " " + text);
}

void WebContentsRecorder::RenderFrameCreated(RenderFrameHost* frame) {
  Add("frame-created");
}

void WebContentsRecorder::RenderFrameHostChanged(RenderFrameHost* old_host,
                                                 RenderFrameHost* new_host) {
  Add("host-changed");
}

void WebContentsRecorder::PrimaryMainFrameRenderProcessGone(
    TerminationStatus status) {
  Add("gone " + std::to_string(int(status)));
}

void WebContentsRecorder::WebContentsDestroyed() {
  // Makes the destructor skip RemoveWatcher on contents that no longer exist; the logs stay
  // readable.
  contents_ = nullptr;
}

}  // namespace engine::test
