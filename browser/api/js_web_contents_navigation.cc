// Script web contents: loading pages, downloads and the history members.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "common/converters/referrer_converters.h"
#include "common/record_converters/request_body_converters.h"
#include "common/script_arguments.h"
#include "engine/base/base64.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/navigation_load_params.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/page_transition.h"
#include "engine/net/net_errors.h"

namespace vornelle {

namespace {

// The longest URL text loadUrl takes (2 MiB of characters).
constexpr size_t kMaxLoadUrlLength = 2 * 1024 * 1024;

// loadUrl's options.
constexpr char kReferrerOption[] = "referrer";
// A string here does more than shape this one load: LoadUrl passes it to SetUserAgent, so it stays
// in force for the page.
constexpr char kUserAgentOption[] = "userAgent";
constexpr char kExtraHeadersOption[] = "extraHeaders";
constexpr char kPostDataOption[] = "postData";
// Counts only when it parses as a valid URL; an invalid one is ignored and the load keeps the type
// it had.
constexpr char kBaseUrlForDataUrlOption[] = "baseUrlForDataUrl";
// The same name as the cache-bypassing reload.
constexpr char kBypassCacheOption[] = "reloadBypassingCache";
// downloadUrl's option.
constexpr char kRequestHeadersOption[] = "requestHeaders";
// A history entry's keys.
constexpr char kEntryUrlKey[] = "url";
constexpr char kEntryTitleKey[] = "title";
constexpr char kEntryPageStateKey[] = "pageState";

// Internalized strings are shared inside V8, so building many history records does not make a new
// copy of each key.
v8::Local<v8::String> Key(v8::Isolate* isolate, const char* key) {
  return engine::InternalizedStringToScript(isolate, key);
}

// The own property `key` of `object`, or empty (absent, or its getter threw:
// the exception stands).
v8::Local<v8::Value> OwnProperty(v8::Isolate* isolate,
                                 v8::Local<v8::Object> object,
                                 const char* key) {
  // Inherited properties are ignored, so a value put on Object.prototype cannot act as an option.
  // A property that is present with the value undefined is not empty: it comes back as undefined,
  // and callers that test only IsEmpty treat it as given.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> name = Key(isolate, key);
  if (!object->HasOwnProperty(context, name).FromMaybe(false))
    return {};
  v8::Local<v8::Value> value;
  if (!object->Get(context, name).ToLocal(&value))
    return {};
  return value;
}

// Accepts real strings only and converts nothing: the number 5 gives false, and no toString of the
// application runs. On false, `out` is left as it was.
bool ValueToString(v8::Isolate* isolate,
                   v8::Local<v8::Value> value,
                   std::string* out) {
  if (value.IsEmpty() || !value->IsString())
    return false;
  // The length is passed along with the pointer, so text holding a NUL character is copied whole
  // and not cut there.
  v8::String::Utf8Value text(isolate, value);
  *out = std::string(*text ? *text : "", text.length());
  return true;
}

// The referrer a page gets from a URL the application gives: without
// credentials and fragment; none for a URL that cannot be a referrer.

v8::Local<v8::Value> EntryToScript(v8::Isolate* isolate,
                                   const engine::NavigationEntry& entry) {
  // Builds the record that RestoreHistory reads back through the same three keys.
  // CreateDataProperty defines own properties directly, so setters on Object.prototype do not run,
  // and OwnProperty finds the values later.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> record = v8::Object::New(isolate);
  record
      ->CreateDataProperty(
          context, Key(isolate, kEntryUrlKey),
          engine::StringToScript(isolate, entry.url().spec()).ToLocalChecked())
      .Check();
  record
      ->CreateDataProperty(context, Key(isolate, kEntryTitleKey),
                           engine::StringToScript(
                               isolate, engine::UTF16ToUTF8(entry.title()))
                               .ToLocalChecked())
      .Check();
  // The key is left out when there is no state, since RestoreHistory refuses an entry whose state
  // decodes to nothing. Page state is raw bytes, which a script string cannot carry unchanged,
  // hence Base64: the bytes 01 02 03 become "AQID".
  if (!entry.page_state().empty()) {
    const std::string& state = entry.page_state();
    record
        ->CreateDataProperty(
            context, Key(isolate, kEntryPageStateKey),
            engine::StringToScript(
                isolate, engine::Base64Encode(std::span<const uint8_t>(
                             reinterpret_cast<const uint8_t*>(state.data()),
                             state.size())))
                .ToLocalChecked())
        .Check();
  }
  return record;
}

}  // namespace

// Rebuilds the URL from the parts it wants instead of cutting out the others. From https with
// user:pw, host h, port 8443, path /a, query q=1 and fragment top, it joins scheme, host, port,
// path and query; user:pw and top are never copied. Any scheme but http and https gives an empty
// URL.
engine::CanonicalUrl ReferrerUrlOf(const engine::CanonicalUrl& url) {
  if (!url.is_valid() || (url.scheme() != "http" && url.scheme() != "https"))
    return engine::CanonicalUrl();
  std::string text =
      std::string(url.scheme()) + "://" + std::string(url.host());
  if (!url.port().empty())
    text += ":" + std::string(url.port());
  text += std::string(url.path());
  if (url.has_query())
    text += "?" + std::string(url.query());
  return engine::CanonicalUrl(text);
}

// Works in three stages: check the arguments, read every option into `params`, then touch the
// page. Reading options can run script, so the page's state is looked at only after the last read.
// Wrong argument types throw, while a URL that cannot be loaded is reported through the load
// failure event.
void JsWebContents::LoadUrl(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  // Reading the options runs script (getters), which may destroy this
  // object: it is reached through a weak reference taken first.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  std::string url_text;
  v8::Local<v8::Value> url_value = arguments->PeekNext();
  const bool url_ok = ValueToString(isolate, url_value, &url_text);
  // Skipped even when the URL is wrong, so that the next PeekNext sees the options.
  arguments->Skip();
  v8::Local<v8::Value> options_value = arguments->PeekNext();
  // Left out (or undefined), the options are empty.
  const bool options_given =
      !options_value.IsEmpty() && !options_value->IsUndefined();
  // Only undefined counts as left out. null is given and is not an object, so it throws, as a
  // number or a string does.
  const bool options_ok = !options_given || options_value->IsObject();
  // Both arguments are checked, the first error is the one thrown.
  if (!url_ok) {
    ThrowArgumentType(arguments, 0, "url", "a string");
    return;
  }
  if (!options_ok) {
    ThrowArgumentType(arguments, 1, "options", "an object");
    return;
  }
  const engine::CanonicalUrl url(url_text);
  // Tested before any option is read, so a refused URL runs no getters and leaves the user agent
  // alone. The event carries the text as the script gave it, because an invalid `url` has no
  // reliable spelling of its own.
  if (!url.is_valid() || url_text.size() > kMaxLoadUrlLength) {
    EmitLoadFailure(web_contents_events::kDidFailLoad,
                    engine::kNetErrorInvalidUrl, url_text, true, nullptr);
    return;
  }
  engine::NavigationLoadParams params(url);
  v8::Local<v8::Object> options =
      options_given ? options_value.As<v8::Object>() : v8::Object::New(isolate);
  v8::Local<v8::Value> referrer = OwnProperty(isolate, options, kReferrerOption);
  if (!referrer.IsEmpty()) {
    engine::Referrer record;
    std::string text;
    // A referrer record is tried first and taken as converted; a plain string is reduced by
    // ReferrerUrlOf and gets the default policy. A value that is neither leaves the referrer of
    // `params` untouched, without an error.
    if (ScriptValueToReferrer(isolate, referrer, &record)) {
      params.referrer = record;
    } else if (ValueToString(isolate, referrer, &text)) {
      params.referrer.url = ReferrerUrlOf(engine::CanonicalUrl(text));
      params.referrer.policy = engine::ReferrerPolicy::kDefault;
    }
  }
  // Optional, to tell an option left out from an empty string: the first leaves the page's
  // override as it is, the second replaces it with empty text.
  std::optional<std::string> user_agent;
  std::string user_agent_text;
  if (ValueToString(isolate, OwnProperty(isolate, options, kUserAgentOption),
                    &user_agent_text)) {
    user_agent = std::move(user_agent_text);
  }
  std::string headers;
  if (ValueToString(isolate, OwnProperty(isolate, options, kExtraHeadersOption),
                    &headers)) {
    params.extra_headers = headers;
  }
  // Body and load type are set together, so a value that does not convert leaves an ordinary load
  // instead of a POST without a body.
  v8::Local<v8::Value> post_data =
      OwnProperty(isolate, options, kPostDataOption);
  engine::scoped_refptr<engine::UploadBody> body;
  if (!post_data.IsEmpty() &&
      ScriptValueToUploadBody(isolate, post_data, &body)) {
    params.post_data = std::move(body);
    params.load_type = engine::LoadType::kHttpPost;
  }
  // Read after postData on purpose or not, the order matters: when both options are usable, the
  // load type ends as kData.
  std::string base_url;
  if (ValueToString(isolate,
                    OwnProperty(isolate, options, kBaseUrlForDataUrlOption),
                    &base_url)) {
    engine::CanonicalUrl base(base_url);
    if (base.is_valid()) {
      params.base_url_for_data_url = base;
      params.load_type = engine::LoadType::kData;
    }
  }
  // Only the value true itself counts; 1 or "true" leaves the normal reload kind.
  v8::Local<v8::Value> bypass = OwnProperty(isolate, options, kBypassCacheOption);
  if (!bypass.IsEmpty() && bypass->IsTrue())
    params.reload_kind = engine::ReloadKind::kBypassingCache;
  // `weak` has to be tested first: if a getter destroyed this object, reading web_contents_ would
  // already be a use of freed memory. An object that is alive but has lost its page stops at the
  // second test.
  if (!weak || !web_contents_)
    return;
  // The override stays for the page's later loads too.
  if (user_agent)
    SetUserAgent(*user_agent);
  // The engine treats the load as an address the user typed, not as a link followed from the
  // current page.
  params.transition =
      engine::kPageTransitionTyped | engine::kPageTransitionFromAddressBar;
  // Asked for on every load, not just one with a userAgent option, because the override may have
  // been set by an earlier call.
  params.override_user_agent = engine::UserAgentOverrideOption::kOverride;
  engine::NavigationHistory& history = web_contents_->GetNavigationHistory();
  // A load asked for while another navigation is being started (from one of
  // its own events) would replace it half-made: it fails instead.
  if (history.IsStartingNavigation()) {
    EmitLoadFailure(web_contents_events::kDidFailLoad, engine::kNetErrorFailed,
                    url_text, true, nullptr);
    return;
  }
  // An entry still pending from an earlier load is dropped first, so the new load starts from what
  // is committed.
  history.DiscardNonCommittedEntries();
  history.LoadUrl(params);
}

void JsWebContents::Reload() {
  if (web_contents_)
    web_contents_->GetNavigationHistory().Reload(engine::ReloadKind::kNormal,
                                                 true);
}

void JsWebContents::ReloadBypassingCache() {
  if (web_contents_) {
    web_contents_->GetNavigationHistory().Reload(
        engine::ReloadKind::kBypassingCache, true);
  }
}

// Only the URL is required. A second argument that is not an object is ignored here, whereas
// LoadUrl throws for one. The request is built completely before the page or its browser context
// is used, since reading the headers can run script.
void JsWebContents::DownloadUrl(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  std::string url_text;
  if (!ValueToString(isolate, arguments->PeekNext(), &url_text)) {
    ThrowArgumentType(arguments, 0, "url", "a string");
    return;
  }
  arguments->Skip();
  engine::DownloadManager::DownloadRequest request;
  request.url = engine::CanonicalUrl(url_text);
  v8::Local<v8::Value> options = arguments->PeekNext();
  if (!options.IsEmpty() && options->IsObject()) {
    v8::Local<v8::Value> headers =
        OwnProperty(isolate, options.As<v8::Object>(), kRequestHeadersOption);
    if (!headers.IsEmpty()) {
      // Sorting by name makes the header order independent of the order in the script object: {b:
      // "2", a: "1"} gives a, then b. Names are compared with case, so "Accept" and "accept" stay
      // two headers.
      std::map<std::string, std::string> sorted;
      // An array is an object too and would yield its indexes as header names, so it is refused by
      // itself. The option being present but undefined also ends in the TypeError.
      bool ok = headers->IsObject() && !headers->IsArray();
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      v8::Local<v8::Array> names;
      if (ok && !headers.As<v8::Object>()->GetOwnPropertyNames(context).ToLocal(
                    &names)) {
        return;
      }
      for (uint32_t i = 0; ok && i < names->Length(); ++i) {
        v8::Local<v8::Value> name;
        v8::Local<v8::Value> value;
        std::string name_text;
        std::string value_text;
        // A failed read means that a getter threw; returning at once lets that exception reach the
        // script instead of the TypeError below.
        if (!names->Get(context, i).ToLocal(&name) ||
            !headers.As<v8::Object>()->Get(context, name).ToLocal(&value)) {
          return;
        }
        // Values are not converted: {"X-Count": 5} fails here, which ends the loop and throws, and
        // no download starts for the valid headers before it.
        ok = ValueToString(isolate, name, &name_text) &&
             ValueToString(isolate, value, &value_text);
        if (ok)
          sorted[name_text] = value_text;
      }
      if (!ok) {
        arguments->ThrowTypeErrorWithMessage(kDownloadHeadersError);
        return;
      }
      request.headers.assign(sorted.begin(), sorted.end());
    }
  }
  // The getters above may have destroyed this object, so `weak` comes before the members.
  if (!weak || !web_contents_ || !browser_context_)
    return;
  if (engine::DownloadManager* manager = browser_context_->GetDownloadManager())
    manager->DownloadUrl(std::move(request));
}

// Gives the committed page's address, so a navigation still under way does not show here yet.
std::string JsWebContents::GetUrl() const {
  if (!web_contents_)
    return std::string();
  return web_contents_->GetLastCommittedUrl().spec();
}

std::string JsWebContents::GetTitle() const {
  return web_contents_ ? web_contents_->GetTitle() : std::string();
}

bool JsWebContents::IsLoading() const {
  return web_contents_ && web_contents_->IsLoading();
}

bool JsWebContents::ShouldShowLoadingIndicator() const {
  // The page loads (a document, or what it holds back its load for).
  return IsLoading();
}

// True only in the span between the start of a main frame navigation and its first result. It
// turns false as soon as response headers arrive, an error code is set or the navigation commits,
// even though IsLoading may still be true.
bool JsWebContents::IsAwaitingMainResponse() const {
  if (!web_contents_)
    return false;
  engine::FrameTreeNode* root = web_contents_->GetPrimaryFrameTree();
  engine::NavigationRequest* request =
      root ? root->navigation_request() : nullptr;
  return request && !request->HasCommitted() &&
         request->GetResponseHeaders() == nullptr &&
         request->GetNetErrorCode() == 0;
}

void JsWebContents::StopLoading() {
  if (!web_contents_)
    return;
  // Dropping the pending entry ends the navigation that loads it.
  web_contents_->GetNavigationHistory().DiscardNonCommittedEntries();
  // Cancelled at the root frame as well, so that stopping does not depend on the navigation having
  // a pending entry.
  if (engine::FrameTreeNode* root = web_contents_->GetPrimaryFrameTree())
    root->CancelNavigation();
}

bool JsWebContents::CanGoBack() const {
  return web_contents_ && web_contents_->GetNavigationHistory().CanGoBack();
}

// CanGoBack also covers a missing page, so web_contents_ needs no test of its own here; GoForward
// and GoToOffset rely on their checks in the same way. A step that is not possible does nothing.
void JsWebContents::GoBack() {
  if (CanGoBack())
    web_contents_->GetNavigationHistory().GoBack();
}

bool JsWebContents::CanGoForward() const {
  return web_contents_ && web_contents_->GetNavigationHistory().CanGoForward();
}

void JsWebContents::GoForward() {
  if (CanGoForward())
    web_contents_->GetNavigationHistory().GoForward();
}

bool JsWebContents::CanGoToOffset(int32_t offset) const {
  return web_contents_ &&
         web_contents_->GetNavigationHistory().CanGoToOffset(offset);
}

void JsWebContents::GoToOffset(int32_t offset) {
  if (CanGoToOffset(offset))
    web_contents_->GetNavigationHistory().GoToOffset(offset);
}

// The range check for GoToIndex and RemoveHistoryEntryAt. With three entries, 0 to 2 pass while -1
// and 3 do not; without a page no index passes.
bool JsWebContents::HasHistoryIndex(int32_t index) const {
  return web_contents_ && index >= 0 &&
         index < web_contents_->GetNavigationHistory().GetEntryCount();
}

void JsWebContents::GoToIndex(int32_t index) {
  if (HasHistoryIndex(index))
    web_contents_->GetNavigationHistory().GoToIndex(index);
}

// A pending entry wins over the committed one: going back from index 2 to 1 gives 1 before that
// page has committed. A negative pending index means there is none. The result is -1 without a
// page.
int32_t JsWebContents::GetActiveHistoryIndex() const {
  if (!web_contents_)
    return -1;
  engine::NavigationHistory& history = web_contents_->GetNavigationHistory();
  if (history.GetPendingEntryIndex() >= 0)
    return history.GetPendingEntryIndex();
  return history.GetLastCommittedEntryIndex();
}

// Does no range check of its own: it relies on the history giving no entry for an index it does
// not hold, and turns that into null.
v8::Local<v8::Value> JsWebContents::GetHistoryEntryAt(v8::Isolate* isolate,
                                                      int32_t index) const {
  if (!web_contents_)
    return v8::Null(isolate);
  engine::NavigationEntry* entry =
      web_contents_->GetNavigationHistory().GetEntryAtIndex(index);
  if (!entry)
    return v8::Null(isolate);
  return EntryToScript(isolate, *entry);
}

// Counts the initial blank entry too, so a page that never navigated can give 1 here while
// GetAllHistoryEntries gives an empty array.
int32_t JsWebContents::GetHistoryLength() const {
  return web_contents_ ? web_contents_->GetNavigationHistory().GetEntryCount()
                       : 0;
}

// False has three causes: no page, an index out of range, or the history itself declining to
// remove the entry.
bool JsWebContents::RemoveHistoryEntryAt(int32_t index) {
  if (!HasHistoryIndex(index))
    return false;
  return web_contents_->GetNavigationHistory().RemoveEntryAtIndex(index);
}

v8::Local<v8::Value> JsWebContents::GetAllHistoryEntries(
    v8::Isolate* isolate) const {
  // These handles belong to the caller's handle scope. A HandleScope opened inside the loop would
  // end their life before the array is made.
  std::vector<v8::Local<v8::Value>> entries;
  if (web_contents_) {
    engine::NavigationHistory& history = web_contents_->GetNavigationHistory();
    const int count = history.GetEntryCount();
    engine::NavigationEntry* first = history.GetEntryAtIndex(0);
    // A page that never navigated has only its initial blank entry: no
    // history to show.
    if (!(count == 1 && first && first->is_initial_entry())) {
      for (int i = 0; i < count; ++i) {
        if (engine::NavigationEntry* entry = history.GetEntryAtIndex(i))
          entries.push_back(EntryToScript(isolate, *entry));
      }
    }
  }
  return v8::Array::New(isolate, entries.data(), entries.size());
}

void JsWebContents::ClearHistory() {
  if (!web_contents_)
    return;
  engine::NavigationHistory& history = web_contents_->GetNavigationHistory();
  // The history is asked first because pruning is not possible in every state; when it is not, the
  // call leaves all entries in place.
  if (history.CanPruneAllButLastCommitted())
    history.PruneAllButLastCommitted();
}

// Replaces the history of a page that has not navigated yet with entries shaped like those of
// GetAllHistoryEntries, then loads the one at `index`. All entries are read and checked before the
// history is touched, so one bad entry changes nothing. An empty array returns quietly, before the
// index is compared with anything.
void JsWebContents::RestoreHistory(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  v8::Local<v8::Value> index_value = arguments->PeekNext();
  // Checks the type only: 1.5 and "1" are refused here, while -1 passes and fails later against
  // the number of entries.
  if (index_value.IsEmpty() || !index_value->IsInt32()) {
    ThrowArgumentType(arguments, 0, "index", "an integer");
    return;
  }
  const int32_t index = index_value.As<v8::Int32>()->Value();
  arguments->Skip();
  v8::Local<v8::Value> list = arguments->PeekNext();
  if (list.IsEmpty() || !list->IsArray()) {
    ThrowArgumentType(arguments, 1, "entries", "an array");
    return;
  }
  if (!web_contents_)
    return;
  {
    engine::NavigationEntry* last =
        web_contents_->GetNavigationHistory().GetLastCommittedEntry();
    // A committed entry other than the initial blank one means there is real history that
    // restoring would overwrite.
    if (last && !last->is_initial_entry()) {
      arguments->ThrowErrorWithMessage(kRestoreHistoryNavigatedError);
      return;
    }
  }
  const std::string failure =
      std::string(kRestoreHistoryEntryError) + std::to_string(index) + ".";
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = list.As<v8::Array>();
  std::vector<std::unique_ptr<engine::NavigationEntry>> entries;
  // The length is read again on each round, because a getter of one entry may shorten or extend
  // the array.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!array->Get(context, i).ToLocal(&item))
      return;
    std::string url_text;
    std::string title;
    // URL and title are both required as own string properties; an empty title is still a string
    // and passes. The object test comes first because the casts after it are valid only for
    // objects.
    if (!item->IsObject() ||
        !ValueToString(isolate,
                       OwnProperty(isolate, item.As<v8::Object>(), kEntryUrlKey),
                       &url_text) ||
        !ValueToString(
            isolate, OwnProperty(isolate, item.As<v8::Object>(), kEntryTitleKey),
            &title)) {
      if (!arguments->has_thrown())
        arguments->ThrowErrorWithMessage(failure);
      return;
    }
    auto entry =
        std::make_unique<engine::NavigationEntry>(engine::CanonicalUrl(url_text));
    entry->set_title(engine::UTF8ToUTF16(title));
    std::string state_text;
    if (ValueToString(isolate,
                      OwnProperty(isolate, item.As<v8::Object>(),
                                  kEntryPageStateKey),
                      &state_text)) {
      // Text that is not Base64 is no page state; decoded state that is
      // empty is a broken entry.
      if (std::optional<std::vector<uint8_t>> state =
              engine::Base64Decode(state_text)) {
        if (state->empty()) {
          arguments->ThrowErrorWithMessage(failure);
          return;
        }
        entry->set_page_state(std::string(state->begin(), state->end()));
      }
    }
    entries.push_back(std::move(entry));
  }
  // The entries' getters may have destroyed the page.
  if (!weak || !web_contents_ || entries.empty())
    return;
  // Restored entries use the page's own user agent when it has one.
  const bool overriding = !web_contents_->GetUserAgentOverride().empty();
  // Every entry is marked, not just the one loaded now, so going back to another restored entry
  // later uses the same user agent.
  for (const std::unique_ptr<engine::NavigationEntry>& entry : entries)
    entry->set_is_overriding_user_agent(overriding);
  engine::NavigationHistory& history = web_contents_->GetNavigationHistory();
  // The range is tested before Restore, which takes the entries away: with three entries, 0 to 2
  // reach it, while -1 and 3 throw. A refusal by Restore throws the same error.
  if (index < 0 || index >= static_cast<int32_t>(entries.size()) ||
      !history.Restore(index, engine::RestoreKind::kCurrentSession,
                       std::move(entries))) {
    arguments->ThrowErrorWithMessage(failure);
    return;
  }
  // Reached only after a successful Restore, which puts the entries in place; this call gets the
  // chosen one loaded.
  history.LoadIfNecessary();
}

}  // namespace vornelle

namespace vornelle {

// Sets the override on the page itself, not on a single load. RestoreHistory reads an empty
// override as the page having none.
void JsWebContents::SetUserAgent(const std::string& user_agent) {
  if (web_contents_)
    web_contents_->SetUserAgentOverride(user_agent);
}

// Empty text stands both for no override and for no page; callers cannot tell the two apart.
std::string JsWebContents::GetUserAgent() const {
  return web_contents_ ? web_contents_->GetUserAgentOverride() : std::string();
}

}  // namespace vornelle
