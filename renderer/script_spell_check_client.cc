// A page script's spelling provider behind the engine's text checks.
#include "renderer/script_spell_check_client.h"

#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <optional>
#include <unordered_set>
#include <utility>

#include "common/native_function.h"
#include "common/process_aware_microtasks_scope.h"
#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/renderer/renderer_frame.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

constexpr char kAnswerTypeError[] =
    "The spelling provider's answer must be an array of strings.";

// Whether `text` has a character of some script before anything that cannot
// be decoded; a text of spaces, digits and punctuation has nothing to check.
bool HasScriptCharacter(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    // Advances `i` by a whole code point, two units for a surrogate pair. Only an unpaired
    // surrogate comes back as a surrogate, and it ends the scan.
    U16_NEXT(text.data(), i, text.size(), c);
    if (U_IS_SURROGATE(c))
      return false;
    UErrorCode status = U_ZERO_ERROR;
    // Only the Common script is passed over: "12, 34!" gives false, while "12 a" gives true at the
    // letter.
    if (uscript_getScript(c, &status) != USCRIPT_COMMON && U_SUCCESS(status))
      return true;
  }
  return false;
}

std::u16string ToUtf16(v8::Isolate* isolate, v8::Local<v8::String> text) {
  // Length() counts UTF-16 code units, so the buffer fits the text exactly, with no room for a
  // terminator.
  std::u16string result(static_cast<size_t>(text->Length()), u'\0');
  text->Write(isolate, reinterpret_cast<uint16_t*>(result.data()), 0,
              text->Length(), v8::String::NO_NULL_TERMINATION);
  return result;
}

// The strings of an array of strings; nothing for anything else.
std::optional<std::unordered_set<std::u16string>> ReadWordList(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsArray())
    return std::nullopt;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::unordered_set<std::u16string> words;
  // The length is read again on each pass because reading an element can run a script getter that
  // changes the array. One element that is not a string voids the whole list: ["teh", 3] gives
  // nothing, not "teh".
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!array->Get(context, i).ToLocal(&item) || !item->IsString())
      return std::nullopt;
    words.insert(ToUtf16(isolate, item.As<v8::String>()));
  }
  return words;
}

// A callback called without arguments yields undefined, which ReadWordList refuses because it is
// not an array.
v8::Local<v8::Value> FirstArgument(ScriptArguments* arguments) {
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  if (values.empty())
    return v8::Undefined(arguments->isolate());
  return values.front();
}

}  // namespace

// Keeps the context that is current now, and later checks run in it. The provider's method is
// looked up once, here, so assigning another checkWords to the provider later has no effect.
// Without a current context both context_ and check_method_ stay empty, which makes RunCheck
// cancel its request and IsMisspelled answer false.
ScriptSpellCheckClient::ScriptSpellCheckClient(const std::string& language,
                                               v8::Isolate* isolate,
                                               v8::Local<v8::Object> provider)
    : isolate_(isolate) {
  char_attributes_.SetDefaultLanguage(language);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!context.IsEmpty())
    context_.Reset(isolate, context);
  provider_.Reset(isolate, provider);
  if (context.IsEmpty())
    return;
  // Inherited methods count (a provider may be a class's instance); a
  // getter that throws leaves the provider without one.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> method;
  if (provider->Get(context, ScriptString(isolate, kCheckWordsMethod))
          .ToLocal(&method) &&
      method->IsFunction()) {
    check_method_.Reset(isolate, method.As<v8::Function>());
  }
}

ScriptSpellCheckClient::~ScriptSpellCheckClient() = default;

// A text with nothing to check is cancelled at once and never becomes a request, so an earlier
// pending one is left alone. Otherwise the check is posted, which keeps the provider's script from
// running inside the engine's call. The task carries only the id, by which RunCheck finds out
// whether its request is still the pending one.
void ScriptSpellCheckClient::RequestCheckingOfText(
    const std::u16string& text,
    std::unique_ptr<engine::TextCheckCompletion> completion) {
  if (!HasScriptCharacter(text)) {
    completion->DidCancelCheckingText();
    return;
  }
  const uint64_t id = requests_.Start(text, std::move(completion));
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(&ScriptSpellCheckClient::RunCheck,
                                  weak_factory_.GetWeakPtr(), id));
}

void ScriptSpellCheckClient::CancelAllPendingRequests() {
  requests_.CancelPending();
}

// The first iterator keeps contractions whole and the second splits them; CollectWords needs both.
// One that could not be made is tried again on the next call.
bool ScriptSpellCheckClient::InitializeIterators() {
  if (!text_iterator_.IsInitialized() &&
      !text_iterator_.Initialize(&char_attributes_, true)) {
    return false;
  }
  return contraction_iterator_.IsInitialized() ||
         contraction_iterator_.Initialize(&char_attributes_, false);
}

void ScriptSpellCheckClient::RunCheck(uint64_t request_id) {
  // A request replaced meanwhile was cancelled then.
  if (requests_.pending_id() != request_id)
    return;
  // The text pointer cannot be null here: the id has just matched, and ids start at 1 while no
  // pending request reads as 0.
  if (requests_.pending_text()->empty() || check_method_.IsEmpty() ||
      context_.IsEmpty()) {
    requests_.CancelPending();
    return;
  }
  if (!InitializeIterators()) {
    VLOG(1) << "No spell-check word iterators for the provider's language; "
               "the text is not checked.";
  }
  // Cancels the request when the iterators are missing.
  const std::optional<std::vector<std::u16string>> collected =
      requests_.CollectWords(text_iterator_, contraction_iterator_);
  // Only a missing list stops here. An empty one still goes to the provider, whose answer finishes
  // the request.
  if (!collected)
    return;
  const std::vector<std::u16string>& words = *collected;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  // Script can keep the callback longer than this client lives and call it more than once. The
  // weak pointer covers the first case; the id covers the second, since an applied answer leaves
  // no request pending under it.
  engine::WeakPtr<ScriptSpellCheckClient> weak = weak_factory_.GetWeakPtr();
  v8::Local<v8::Function> callback = CreateFunctionFromNativeCallback(
      isolate_, [weak, request_id](ScriptArguments* arguments) {
        if (weak)
          weak->OnAnswer(request_id, FirstArgument(arguments));
      });
  // Without a callback no answer could ever arrive, so the request ends now.
  if (callback.IsEmpty()) {
    requests_.Cancel(request_id);
    return;
  }
  // True says only that checkWords returned, not that it answered. After a failure the cancel goes
  // by id, so that a newer request started during the call is left pending.
  const bool called = CallCheckWords(words, callback);
  // The provider may have replaced itself, deleting this client.
  if (weak && !called)
    requests_.Cancel(request_id);
}

bool ScriptSpellCheckClient::CallCheckWords(
    const std::vector<std::u16string>& words,
    v8::Local<v8::Function> callback) {
  // Nothing of this client is touched once the provider ran: it may have
  // deleted it.
  v8::Isolate* const isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Array> list = v8::Array::New(isolate, int(words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    v8::Local<v8::String> word;
    // A word that cannot be made into a script string fails the call before the provider runs,
    // with nothing written to the console.
    if (!v8::String::NewFromTwoByte(
             isolate, reinterpret_cast<const uint16_t*>(words[i].data()),
             v8::NewStringType::kNormal, int(words[i].size()))
             .ToLocal(&word) ||
        list->Set(context, uint32_t(i), word).IsNothing()) {
      return false;
    }
  }
  // Holds the provider and its method across the call, whatever it does
  // to this client.
  v8::Local<v8::Object> provider = provider_.Get(isolate);
  v8::Local<v8::Function> method = check_method_.Get(isolate);
  v8::Local<v8::Value> argv[] = {list, callback};
  // Promise jobs queued by checkWords can run when this scope ends, so script may still run after
  // Call has returned.
  ProcessAwareMicrotasksScope microtasks(context, false,
                                         v8::MicrotasksScope::kRunMicrotasks);
  v8::TryCatch try_catch(isolate);
  if (!method->Call(context, provider, 2, argv).IsEmpty())
    return true;
  // Termination is not an error of the provider, and converting the exception to text may itself
  // run script, so only an ordinary exception is reported.
  if (try_catch.HasCaught() && !try_catch.HasTerminated()) {
    // Reported, never rethrown: the engine asked, not the page's script.
    if (engine::RendererFrame* frame =
            engine::RendererFrame::FromContext(context)) {
      v8::Local<v8::Message> message = try_catch.Message();
      frame->AddConsoleMessage(
          engine::ConsoleMessageLevel::kError,
          "The spelling provider's checkWords threw: " +
              ToUtf8(isolate, try_catch.Exception()),
          message.IsEmpty() ? 0 : message->GetLineNumber(context).FromMaybe(0),
          message.IsEmpty()
              ? std::string()
              : ToUtf8(isolate, message->GetScriptResourceName()));
    }
  }
  return false;
}

// Runs inside the script's call of the callback, so the TypeError reaches the script that passed
// the bad value. The request stays pending then, and the same callback can still answer it. The
// list is read before the id is compared, so a malformed answer throws even when it is late. An
// empty array is a valid answer: nothing is misspelled.
void ScriptSpellCheckClient::OnAnswer(uint64_t request_id,
                                      v8::Local<v8::Value> misspelled) {
  std::optional<std::unordered_set<std::u16string>> words =
      ReadWordList(isolate_, misspelled);
  if (!words) {
    ThrowTypeError(isolate_, kAnswerTypeError);
    return;
  }
  requests_.Answer(request_id, *words);
}

bool ScriptSpellCheckClient::IsMisspelled(const std::u16string& word) {
  // Tests whether a verdict exists, not what it says: a word judged correct holds false and is
  // answered here without asking the provider again.
  if (std::optional<bool> verdict = requests_.Verdict(word))
    return *verdict;
  if (check_method_.IsEmpty() || context_.IsEmpty() || asking_)
    return false;
  // Only an answer given during the call counts; a later one is ignored.
  struct Ask {
    bool open = true;
    std::optional<bool> misspelled;
  };
  // Shared between this call and the callback, because script may keep the callback after this
  // method has returned. Closing `open` then turns a late call into a no-op.
  auto ask = std::make_shared<Ask>();
  v8::HandleScope scope(isolate_);
  v8::Context::Scope context_scope(context_.Get(isolate_));
  v8::Local<v8::Function> callback = CreateFunctionFromNativeCallback(
      isolate_, [ask, word](ScriptArguments* arguments) {
        if (!ask->open)
          return;
        std::optional<std::unordered_set<std::u16string>> words =
            ReadWordList(arguments->isolate(), FirstArgument(arguments));
        if (!words) {
          arguments->ThrowTypeErrorWithMessage(kAnswerTypeError);
          return;
        }
        // Each valid answer during the call overwrites the one before, so the last one counts.
        ask->misspelled = words->count(word) != 0;
      });
  if (callback.IsEmpty())
    return false;
  // Taken before the call because the provider may delete this client. Once it is gone, only
  // locals and the shared `ask` may be read, and no verdict is recorded.
  engine::WeakPtr<ScriptSpellCheckClient> weak = weak_factory_.GetWeakPtr();
  asking_ = true;
  CallCheckWords({word}, callback);
  ask->open = false;
  // The provider may have replaced itself meanwhile.
  if (!weak)
    return ask->misspelled.value_or(false);
  asking_ = false;
  // No answer counts as correct but is not recorded, so the next check of this word asks the
  // provider again.
  if (!ask->misspelled)
    return false;
  requests_.RecordVerdict(word, *ask->misspelled);
  return *ask->misspelled;
}

}  // namespace vornelle
