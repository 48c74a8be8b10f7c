// Forms in real renderers: controls as script sees them (checkbox and radio
// groups, selects, reset, constraints), submissions as the loopback server
// receives them (GET with the data as the query, urlencoded POST with the
// entry the history keeps), the submit event, requestSubmit and submit(),
// Enter in a field, and forged submissions that end only their renderer.
#include <sys/time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/event_flags.h"
#include "engine/content/common/keyboard_code.h"
#include "engine/content/common/us_keyboard_layout.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "engine/os/clipboard.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

class WebContentsFormsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  std::string WriteFixture(const std::string& name,
                           const std::string& content) {
    NativePath path = temp_.GetPath().Append(name);
    EXPECT_TRUE(WriteFile(path, content));
    return "file://" + path.value();
  }

  std::unique_ptr<WebContents> NewContents() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    return WebContents::Create(params);
  }

  static test::LoopbackRoute Html(std::string body) {
    return test::LoopbackRoute{.headers = {{"Content-Type", "text/html"}},
                               .body = std::move(body)};
  }

  test::BrowserTestEnvironment environment_;
  ScopedTempDir temp_;
};

// What script reads and changes of controls: one checked radio per group
// (of the same form), a click toggling a checkbox with input then change
// (undone when prevented), selects by value and index, the listed elements
// with form= owners, constraints, and reset back to the defaults.
TEST_F(WebContentsFormsTest, ControlsKeepTheirStateAsScriptSeesIt) {
  const std::string page = WriteFixture("controls.html", R"(
<form id=f>
<input type=checkbox name=c id=c1 checked>
<input type=radio name=r id=r1 checked><input type=radio name=r id=r2>
<select id=s><option>a<option value=B selected>b<option> c  d </select>
<select id=m multiple><option>x<option selected>y<option selected>z</select>
<input id=t name=t value=abc required pattern="[a-z]+">
<textarea id=ta>first</textarea>
<fieldset id=fs disabled><input id=inner name=inner></fieldset>
</form>
<input type=radio name=r id=r3 form=f><input type=radio name=r id=r4>
<input id=outside form=f name=o>
<script>
for (const e of document.querySelectorAll('[id]')) window[e.id] = e;
const out = [];
const log = (k, v) => out.push(k + '=' + v);
r2.checked = true;
log('group', [r1.checked, r2.checked, r3.checked].join());
r4.checked = true;  // another group: no form
log('other-group', [r2.checked, r4.checked].join());
const events = [];
for (const type of ['click', 'input', 'change'])
  c1.addEventListener(type, e => events.push(type + ':' + c1.checked));
c1.click();
log('toggle', c1.checked + ' ' + events.join());
c1.addEventListener('click', e => e.preventDefault(), {once: true});
c1.click();
log('prevented', c1.checked);
r3.click();
log('radio-click', [r2.checked, r3.checked].join());
log('select', s.value + ' ' + s.selectedIndex + ' ' + s.options.length +
    ' ' + s.options[2].value + '|' + s.options[2].text);
s.value = 'c d';
log('by-value', s.selectedIndex + ' ' + s.options[2].selected);
s.selectedIndex = -1;
log('none', JSON.stringify(s.value) + ' ' + s.selectedIndex);
log('multiple', m.selectedIndex + ' ' + m.type + ' ' +
    m.options.filter(o => o.selected).map(o => o.value).join());
log('elements', f.elements.map(e => e.id).join());
log('owner', outside.form === f && r4.form === null && s.options[0].form === f);
const validity = [t.checkValidity()];
t.value = 'ABC';
validity.push(t.checkValidity());
t.value = '';
validity.push(t.checkValidity(), f.checkValidity());
log('valid', validity.join());
ta.value = 'changed';
f.reset();
log('reset', [t.value, ta.value, c1.checked, r1.checked, r3.checked,
              s.selectedIndex].join());
log('disabled', inner.disabled + ' ' + fs.disabled);
console.log('controls ' + out.join(' '));
</script>)");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 controls"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(recorder.Has(
      "console 1 controls group=false,true,false other-group=true,true "
      "toggle=false click:false,input:false,change:false prevented=false "
      "radio-click=false,true select=B 1 3 c d|c d by-value=2 true "
      "none=\"\" -1 multiple=1 select-multiple y,z "
      "elements=c1,r1,r2,s,m,t,ta,fs,inner,r3,outside owner=true "
      "valid=true,false,false,false reset=abc,first,true,true,false,1 "
      "disabled=false true"))
      << ::testing::PrintToString(recorder.log());
}

// Submissions as the server receives them: a GET replaces the action's
// query with the form's data, a POST sends it urlencoded with its
// Content-Type; either adds a history entry at the new URL, and the POST's
// entry keeps its body. Disabled controls, unchecked boxes and other
// buttons than the submitter send nothing; line breaks go as CRLF.
TEST_F(WebContentsFormsTest, SubmissionsReachTheServerAsGetAndPost) {
  const std::string kControls =
      "<input name=text value='a b&c=d/\xC3\xA9'>"
      "<input type=checkbox name=box value=yes checked>"
      "<input type=checkbox name=unchecked>"
      "<input type=radio name=r value=1><input type=radio name=r value=2 "
      "checked>"
      "<select name=s multiple><option selected>x<option>y<option "
      "selected value=z>zed</select>"
      "<textarea name=area>one\ntwo</textarea>"
      "<input name=off value=no disabled>"
      "<input type=hidden name=h value=hidden>"
      "<button name=other value=no>other</button>"
      "<button name=go value=1 id=go>go</button>";
  const std::string kData =
      "text=a+b%26c%3Dd%2F%C3%A9&box=yes&r=2&s=x&s=z&area=one%0D%0Atwo&"
      "h=hidden&go=1";
  test::LoopbackServer server;
  server.AddRoute("/done", Html("<title>done</title>"));
  struct Case {
    const char* name;
    const char* form_attributes;
    const char* submit;
    const char* method;
    std::string target;
    std::string body;
    bool is_post;
  };
  const Case kCases[] = {
      {"GET by requestSubmit", "action='/done?old=1#top'",
       "document.getElementById('f').requestSubmit("
       "document.getElementById('go'))",
       "GET", "/done?" + kData, "", false},
      {"POST by a click", "action=/done method=POST",
       "document.getElementById('go').click()", "POST", "/done", kData, true},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    server.AddRoute(
        "/form" + std::to_string(i),
        Html(std::string("<form id=f ") + kCases[i].form_attributes + ">" +
             kControls + "</form><script>addEventListener('load', () => " +
             kCases[i].submit + ")</script>"));
  }
  ASSERT_TRUE(server.Start());
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    std::unique_ptr<WebContents> contents = NewContents();
    WebContentsRecorder recorder(contents.get());
    const size_t before = server.RequestLog().size();
    const std::string form_url = server.UrlFor("/form" + std::to_string(i));
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(form_url)));
    ASSERT_TRUE(recorder.WaitForLine("title done"))
        << ::testing::PrintToString(recorder.log());
    ASSERT_TRUE(recorder.WaitForLoadStop());
    std::vector<test::LoopbackRequest> log = server.RequestLog();
    ASSERT_EQ(log.size(), before + 2);
    const test::LoopbackRequest& sent = log.back();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, c.target);
    EXPECT_EQ(sent.body, c.body);
    EXPECT_EQ(sent.GetHeader("Content-Type"),
              c.is_post ? "application/x-www-form-urlencoded" : "");
    NavigationHistory& history = contents->GetNavigationHistory();
    ASSERT_EQ(history.GetEntryCount(), 2);
    EXPECT_EQ(history.GetEntryAtIndex(0)->url().spec(), form_url);
    const NavigationEntry* entry = history.GetEntryAtIndex(1);
    EXPECT_EQ(entry->url().spec(),
              server.UrlFor(c.target) + (c.is_post ? "" : "#top"));
    EXPECT_EQ(entry->has_post_data(), c.is_post);
  }
}

// A form in a sub-frame, or one of the page targeting the sub-frame by
// name, posts in that frame: the server gets a POST with the form's body
// and Content-Type, the frame shows the answer, and the page's history
// gains no entry.
TEST_F(WebContentsFormsTest, SubFrameFormsPostInTheirFrame) {
  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      Html("<title>page</title><iframe name=kid src=/form></iframe>"
           "<form id=p method=POST action=/targeted target=kid>"
           "<input name=b value=3></form><script>"
           "addEventListener('message', () => document.getElementById('p')"
           ".submit(), {once: true});</script>"));
  server.AddRoute(
      "/form",
      Html("<form id=f method=POST action=/done><input name=a value='1 2'>"
           "</form><script>addEventListener('load', () =>"
           " document.getElementById('f').submit())</script>"));
  const std::string kDone =
      "<script>console.log(location.pathname + ' in ' +"
      " (parent === window ? 'main' : 'sub')); parent.postMessage('', '*')"
      "</script>";
  server.AddRoute("/done", Html(kDone));
  server.AddRoute("/targeted", Html(kDone));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/page"))));
  ASSERT_TRUE(recorder.WaitForLine("console 1 /targeted in "))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(recorder.Has("console 1 /done in sub"));
  EXPECT_TRUE(recorder.Has("console 1 /targeted in sub"));
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  ASSERT_GE(log.size(), 4u);
  struct Sent {
    const char* target;
    const char* body;
  };
  for (const Sent& sent : {Sent{"/done", "a=1+2"}, Sent{"/targeted", "b=3"}}) {
    SCOPED_TRACE(sent.target);
    auto it = std::find_if(log.begin(), log.end(), [&](const auto& request) {
      return request.target == sent.target;
    });
    ASSERT_NE(it, log.end());
    EXPECT_EQ(it->method, "POST");
    EXPECT_EQ(it->body, sent.body);
    EXPECT_EQ(it->GetHeader("Content-Type"),
              "application/x-www-form-urlencoded");
  }
  EXPECT_EQ(contents->GetNavigationHistory().GetEntryCount(), 1);
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), server.UrlFor("/page"));
  EXPECT_EQ(contents->GetTitle(), "page");
}

// Back (or forward) to an entry a POST made, and a reload of it, send the
// same body with the same Content-Type again (no question is asked first).
TEST_F(WebContentsFormsTest, APostEntrySendsItsBodyAgain) {
  test::LoopbackServer server;
  server.AddRoute(
      "/form",
      Html("<form id=f method=POST action=/done><input name=q value=again>"
           "</form><script>addEventListener('load', () =>"
           " document.getElementById('f').submit())</script>"));
  server.AddRoute("/done", Html("<title>done</title>"));
  server.AddRoute("/next", Html("<title>next</title>"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/form"))));
  ASSERT_TRUE(recorder.WaitForLine("title done"));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  NavigationHistory& history = contents->GetNavigationHistory();
  ASSERT_EQ(history.GetEntryCount(), 2);
  EXPECT_EQ(history.GetEntryAtIndex(1)->post_content_type(),
            "application/x-www-form-urlencoded");
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/next"))));
  ASSERT_TRUE(recorder.WaitForLine("title next"));
  ASSERT_TRUE(recorder.WaitForLoadStop());

  auto expect_resent = [&](const char* how) {
    SCOPED_TRACE(how);
    std::vector<test::LoopbackRequest> log = server.RequestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().method, "POST");
    EXPECT_EQ(log.back().target, "/done");
    EXPECT_EQ(log.back().body, "q=again");
    EXPECT_EQ(log.back().GetHeader("Content-Type"),
              "application/x-www-form-urlencoded");
    EXPECT_EQ(contents->GetLastCommittedUrl().spec(), server.UrlFor("/done"));
    EXPECT_TRUE(history.GetLastCommittedEntry()->has_post_data());
  };
  recorder.Clear();
  ASSERT_TRUE(history.GoBack());
  ASSERT_TRUE(recorder.WaitForLine("title done"));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  expect_resent("back");
  const size_t before_reload = server.RequestLog().size();
  recorder.Clear();
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(recorder.WaitForLine("title done"));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_EQ(server.RequestLog().size(), before_reload + 1);
  expect_resent("reload");
  EXPECT_EQ(history.GetEntryCount(), 3);
}

// The submit event comes before a submission and can stop it; submit()
// neither fires it nor checks constraints, requestSubmit() does both and
// stops at an invalid control (after its "invalid" event).
TEST_F(WebContentsFormsTest, SubmitEventAndConstraintsGateRequestSubmit) {
  test::LoopbackServer server;
  server.AddRoute("/done", Html("<title>done</title>"));
  server.AddRoute("/form", Html(R"(
<form id=f action=/done><input id=q name=q required pattern="[0-9]+"></form>
<script>
const f = document.getElementById('f'), q = document.getElementById('q');
const seen = [];
q.addEventListener('invalid', () => seen.push('invalid'));
f.addEventListener('submit', e => {
  seen.push('submit:' + e.isTrusted + ':' + e.cancelable);
  e.preventDefault();
});
addEventListener('load', () => {
  f.requestSubmit();          // empty and required: stops at invalid
  q.value = 'abc';
  f.requestSubmit();          // the pattern fails
  q.value = '42';
  f.requestSubmit();          // valid: the listener prevents it
  let error = '';
  try { f.requestSubmit(q); } catch (e) { error = e.name; }
  console.log('gated ' + seen.join() + ' ' + error);
  q.value = 'not a number';
  f.submit();                 // no event, no constraints
});
</script>)"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/form"))));
  ASSERT_TRUE(recorder.WaitForLine("title done"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(recorder.Has(
      "console 1 gated invalid,invalid,submit:true:true TypeError"))
      << ::testing::PrintToString(recorder.log());
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].target, "/done?q=not+a+number");
}

// Enter in a single-line field submits its form: through a trusted click
// of its first submit button when it has one (a prevented click or submit
// event stops it), else directly when the field is the form's only one;
// Enter in a textarea types a line break.
TEST_F(WebContentsFormsTest, EnterInAFieldSubmitsItsForm) {
  test::LoopbackServer server;
  server.AddRoute("/done", Html("<title>done</title>"));
  server.AddRoute("/form", Html(R"(
<form id=with action=/done><input id=a name=a><textarea id=ta></textarea>
<button name=b value=clicked id=b>b</button></form>
<form id=alone action=/done><input id=q name=q></form>
<script>
const $ = id => document.getElementById(id);
let clicks = 0;
$('ta').addEventListener('input', () => {
  console.log('textarea ' + JSON.stringify($('ta').value));
  $('a').focus();
});
// The edited textarea reports its change as it loses focus, before blur.
$('ta').addEventListener('change', e => console.log('change ' + e.isTrusted));
$('ta').addEventListener('blur', () => console.log('blur'));
$('b').addEventListener('click', e => {
  ++clicks;
  if (clicks === 1) e.preventDefault();
  console.log('click ' + clicks + ' ' + e.isTrusted);
});
$('with').addEventListener('submit', e => {
  e.preventDefault();
  console.log('submit with');
  $('q').focus();
});
$('ta').focus();
</script>)"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/form"))));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  auto press = [widget](KeyboardCode code, char16_t text) {
    for (int type : {int(InputEvent::kRawKeyDown), int(InputEvent::kChar),
                     int(InputEvent::kKeyUp)}) {
      NativeKeyboardEvent event;
      event.type = type;
      event.windows_key_code = int(code);
      event.dom_code = uint32_t(UsLayoutKeyboardCodeToDomCode(code));
      if (type == InputEvent::kChar)
        event.text[0] = text;
      EXPECT_TRUE(widget->ForwardKeyboardEvent(event));
    }
  };
  // The textarea's line break (focus then moves to a), a's Enter twice
  // (the first click prevented, the second's submit prevented, moving
  // focus to q), then q's text and Enter.
  press(KeyboardCode::kReturn, u'\r');
  press(KeyboardCode::kReturn, u'\r');
  press(KeyboardCode::kReturn, u'\r');
  press(KeyboardCode::kA, u'a');
  press(KeyboardCode::kReturn, u'\r');
  ASSERT_TRUE(recorder.WaitForLine("title done"))
      << ::testing::PrintToString(recorder.log());
  std::vector<std::string> console;
  for (const std::string& line : recorder.log()) {
    if (line.rfind("console ", 0) == 0)
      console.push_back(line);
  }
  EXPECT_THAT(console,
              ::testing::ElementsAre(
                  "console 1 textarea \"\\n\"", "console 1 change true",
                  "console 1 blur", "console 1 click 1 true",
                  "console 1 click 2 true", "console 1 submit with"));
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].target, "/done?q=a");
}

// Editing commands the main process sends run in the focused field with
// beforeinput and input (a prevented beforeinput changes nothing); the
// field keeps its own undo history, and copy, cut and paste go through the
// main process's clipboard.
TEST_F(WebContentsFormsTest, EditingCommandsUndoAndUseTheClipboard) {
  Clipboard::Get()->Clear(ClipboardBuffer::kCopyPaste);
  const std::string page = WriteFixture("edit.html", R"(
<input id=f><script>
const f = document.getElementById('f');
f.addEventListener('beforeinput', e => {
  if (e.data === 'blocked') e.preventDefault();
});
f.addEventListener('input', e => console.log('input ' + e.inputType + ' ' +
    JSON.stringify(f.value) + ' ' + f.selectionStart + '-' + f.selectionEnd));
f.focus();
</script>)");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  auto* frame =
      static_cast<RenderFrameHostImpl*>(contents->GetPrimaryMainFrame());
  ASSERT_TRUE(frame);
  struct Command {
    const char* name;
    const char* text;
  };
  const Command kCommands[] = {
      {"insertText", "hello world"},
      {"selectAll", ""},
      {"copy", ""},
      {"replace", "bye"},
      {"undo", ""},
      {"redo", ""},
      {"paste", ""},
      {"selectAll", ""},
      {"cut", ""},
      // Nothing left to delete; a prevented insertion.
      {"delete", ""},
      {"insertText", "blocked"},
      {"pasteAndMatchStyle", ""},
      {"undo", ""},
      {"undo", ""},
      {"unselect", ""},
      {"insertText", "!"},
      {"noSuchCommand", "x"},
  };
  for (const Command& command : kCommands)
    frame->ExecuteEditCommand(command.name, command.text);
  ASSERT_TRUE(
      recorder.WaitForLine("console 1 input insertText \"byehello "
                           "world!\""))
      << ::testing::PrintToString(recorder.log());
  std::vector<std::string> console;
  for (const std::string& line : recorder.log()) {
    if (line.rfind("console ", 0) == 0)
      console.push_back(line);
  }
  EXPECT_THAT(console,
              ::testing::ElementsAre(
                  "console 1 input insertText \"hello world\" 11-11",
                  "console 1 input insertReplacementText \"bye\" 3-3",
                  "console 1 input historyUndo \"hello world\" 0-11",
                  "console 1 input historyRedo \"bye\" 3-3",
                  "console 1 input insertFromPaste \"byehello world\" 14-14",
                  "console 1 input deleteByCut \"\" 0-0",
                  "console 1 input insertFromPaste \"byehello world\" 14-14",
                  "console 1 input historyUndo \"\" 0-0",
                  "console 1 input historyUndo \"byehello world\" 0-14",
                  "console 1 input insertText \"byehello world!\" 15-15"));
  EXPECT_EQ(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste),
            u"byehello world");
}

// Answers file chooser requests with the next of `answers` (none: a
// cancel), recording what was asked.
class FileChooserHooks : public WebContentsEmbedderHooks {
 public:
  std::vector<std::string> requests;
  std::vector<std::vector<NativePath>> answers;

  void RunFileChooser(RenderFrameHost* frame,
                      FileChooserMode mode,
                      const std::vector<std::string>& accept_types,
                      FileChooserCallback callback) override {
    std::string line = "mode=" + std::to_string(int(mode));
    for (const std::string& type : accept_types)
      line += " " + type;
    requests.push_back(line);
    std::vector<NativePath> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
    std::move(callback).Run(answer);
  }
};

// A user's click on a file input asks the embedder for files (script's
// click() does not); a cancel changes nothing, and the chosen absolute
// paths of files that exist become the input's files with input and change.
TEST_F(WebContentsFormsTest, FileInputsAskTheEmbedderForFiles) {
  const std::string page = WriteFixture("files.html", R"(
<input type=file id=f accept=".PNG, image/*" multiple><script>
const f = document.getElementById('f');
for (const type of ['input', 'change'])
  f.addEventListener(type, () => console.log(type + ' ' +
      [...f.files].map(file => file.name + ':' + file.type + ':' +
                       file.size).join()));
f.click();  // no user gesture: no chooser
f.focus();
console.log('ready ' + f.files.length);
</script>)");
  WriteFixture("a.png", "12345");
  WriteFixture("b.png", "");
  FileChooserHooks hooks;
  hooks.answers = {
      {},
      {temp_.GetPath().Append("a.png"), NativePath("relative.png"),
       temp_.GetPath().Append("missing.png"), temp_.GetPath().Append("b.png")}};
  std::unique_ptr<WebContents> contents = NewContents();
  contents->SetEmbedderHooks(&hooks);
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 ready"));
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  // Two clicks: the first chooser is cancelled, the second gives files (it
  // can only open once the first answered).
  for (int i = 0; i < 2; ++i) {
    for (int type : {int(InputEvent::kMouseDown), int(InputEvent::kMouseUp)}) {
      MouseEvent click;
      click.type = type;
      click.button = MouseEvent::kLeftButton;
      click.click_count = 1;
      ASSERT_TRUE(widget->ForwardMouseEvent(click));
    }
  }
  ASSERT_TRUE(recorder.WaitForLine("console 1 change"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(hooks.requests, ::testing::ElementsAre("mode=1 .png image/*",
                                                     "mode=1 .png image/*"));
  std::vector<std::string> console;
  for (const std::string& line : recorder.log()) {
    if (line.rfind("console ", 0) == 0)
      console.push_back(line);
  }
  EXPECT_THAT(console,
              ::testing::ElementsAre(
                  "console 1 ready 0",
                  "console 1 input a.png:image/png:5,b.png:image/png:0",
                  "console 1 change a.png:image/png:5,b.png:image/png:0"));
  contents->SetEmbedderHooks(nullptr);
}

// Clicks the page's focused element as the user would.
void ClickAsUser(WebContents* contents) {
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  for (int type : {int(InputEvent::kMouseDown), int(InputEvent::kMouseUp)}) {
    MouseEvent click;
    click.type = type;
    click.button = MouseEvent::kLeftButton;
    click.click_count = 1;
    ASSERT_TRUE(widget->ForwardMouseEvent(click));
  }
}

// A chosen file as script sees it (a File in a FileList, with its type from
// the extension and its time from the disk) and reads it through the main
// process; a FormData holding it uploads its bytes with fetch, and the
// multipart form posts the field and the file, whose bytes the main process
// read into the upload.
TEST_F(WebContentsFormsTest, ChosenFilesAreReadAndPostedAsMultipart) {
  const std::string kFileBytes = std::string("line one\r\n\x01\xFF", 12);
  WriteFixture("notes.txt", kFileBytes);
  const NativePath file = temp_.GetPath().Append("notes.txt");
  const struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimes(file.value().c_str(), times), 0);
  test::LoopbackServer server;
  server.AddRoute("/done", Html("<title>done</title>"));
  server.AddRoute("/upload", Html("ok"));
  server.AddRoute("/form", Html(R"(
<form id=f method=post enctype=multipart/form-data action=/done>
<input name=field value="a &quot;b&quot;"><input type=file name=doc id=doc>
<input type=file name=none></form>
<script>
const doc = document.getElementById('doc');
doc.addEventListener('change', async () => {
  const files = doc.files, file = files[0];
  const out = [files instanceof FileList && doc.files === files, files.length,
               files.item(0) === file,
               String(files.item(1)), String(files[1]), [...files].length,
               file instanceof File, file.name, file.size, file.type,
               file.lastModified];
  const text = await file.text();
  out.push(text.slice(0, 8), (await file.arrayBuffer()).byteLength,
           await file.slice(5, 8).text(), file.slice(-2).size);
  // An object URL of a chosen file reads its bytes.
  const url = URL.createObjectURL(file);
  out.push((await (await fetch(url)).text()).slice(0, 8));
  URL.revokeObjectURL(url);
  let illegal = '';
  try { new FileList(); } catch (e) { illegal = e.name; }
  out.push(illegal);
  out.push(await new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.readAsText(file.slice(0, 8)); }));
  const data = new FormData();
  data.append('up', file);
  await fetch('/upload', {method: 'POST', body: data});
  console.log('files ' + out.join(' '));
  document.getElementById('f').requestSubmit();
});
doc.focus();
console.log('ready');
</script>)"));
  ASSERT_TRUE(server.Start());
  FileChooserHooks hooks;
  hooks.answers = {{file}};
  std::unique_ptr<WebContents> contents = NewContents();
  contents->SetEmbedderHooks(&hooks);
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/form"))));
  ASSERT_TRUE(recorder.WaitForLine("console 1 ready"));
  ClickAsUser(contents.get());
  ASSERT_TRUE(recorder.WaitForLine("title done"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(
      recorder.Has("console 1 files true 1 true null undefined 1 true "
                   "notes.txt 12 text/plain "
                   "1700000000000 line one 12 one 2 line one TypeError "
                   "line one"))
      << ::testing::PrintToString(recorder.log());
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  ASSERT_EQ(log.size(), 3u);
  // Both bodies are multipart with the file's bytes in their part.
  for (const test::LoopbackRequest& sent : {log[1], log[2]}) {
    SCOPED_TRACE(sent.target);
    EXPECT_EQ(sent.method, "POST");
    const std::string type = sent.GetHeader("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    const std::string boundary = "--" + type.substr(prefix.size());
    const std::string file_part =
        "Content-Disposition: form-data; name=\"" +
        std::string(sent.target == "/upload" ? "up" : "doc") +
        "\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n" +
        kFileBytes + "\r\n";
    if (sent.target == "/upload") {
      EXPECT_EQ(sent.body, boundary + "\r\n" + file_part + boundary + "--\r\n");
      continue;
    }
    EXPECT_EQ(sent.target, "/done");
    EXPECT_EQ(sent.body,
              boundary +
                  "\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\n"
                  "a \"b\"\r\n" +
                  boundary + "\r\n" + file_part + boundary +
                  "\r\nContent-Disposition: form-data; name=\"none\"; "
                  "filename=\"\"\r\nContent-Type: application/octet-stream"
                  "\r\n\r\n\r\n" +
                  boundary + "--\r\n");
  }
  EXPECT_EQ(log[1].target, "/upload");
  contents->SetEmbedderHooks(nullptr);
}

// A chosen file that left the disk after it was chosen keeps what was seen
// of it, but reading it rejects with a TypeError (the page goes on).
TEST_F(WebContentsFormsTest, AChosenFileGoneFromTheDiskFailsToRead) {
  WriteFixture("gone.bin", "1234");
  const NativePath file = temp_.GetPath().Append("gone.bin");
  // Deletes the file once the main process has answered with it.
  class DeletingHooks : public FileChooserHooks {
   public:
    void RunFileChooser(RenderFrameHost* frame,
                        FileChooserMode mode,
                        const std::vector<std::string>& accept_types,
                        FileChooserCallback callback) override {
      FileChooserHooks::RunFileChooser(frame, mode, accept_types,
                                       std::move(callback));
      EXPECT_TRUE(DeleteFile(path));
    }
    NativePath path;
  };
  DeletingHooks hooks;
  hooks.path = file;
  hooks.answers = {{file}};
  const std::string page = WriteFixture("read.html", R"(
<input type=file id=f><script>
const f = document.getElementById('f');
f.addEventListener('change', async () => {
  const file = f.files[0];
  const out = [file.name, file.size, JSON.stringify(file.type)];
  for (const read of [() => file.text(), () => file.arrayBuffer(),
                      () => new Response(file).text()]) {
    try { await read(); out.push('read'); } catch (e) { out.push(e.name); }
  }
  const reader = new FileReader();
  await new Promise((resolve) => {
    reader.onloadend = resolve; reader.readAsArrayBuffer(file); });
  out.push(reader.error.name, reader.error instanceof DOMException,
           String(reader.result), reader.readyState);
  console.log('gone ' + out.join(' '));
});
f.focus();
console.log('ready');
</script>)");
  std::unique_ptr<WebContents> contents = NewContents();
  contents->SetEmbedderHooks(&hooks);
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 ready"));
  ClickAsUser(contents.get());
  ASSERT_TRUE(recorder.WaitForLine("console 1 gone"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(recorder.Has(
      "console 1 gone gone.bin 4 \"application/octet-stream\" TypeError "
      "TypeError TypeError NotReadableError true null 2"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_FALSE(contents->IsCrashed());
  contents->SetEmbedderHooks(nullptr);
}

// A form's reset forgets the files chosen for its file inputs: `files` is
// a new, empty list (one handed out before keeps what it held).
TEST_F(WebContentsFormsTest, FormResetClearsChosenFiles) {
  WriteFixture("kept.txt", "kept");
  FileChooserHooks hooks;
  hooks.answers = {{temp_.GetPath().Append("kept.txt")}};
  const std::string page = WriteFixture("reset.html", R"(
<form id=form><input type=file id=f><input id=t value=start></form><script>
const f = document.getElementById('f'), form = document.getElementById('form');
f.addEventListener('change', () => {
  const chosen = f.files;
  const before = [chosen.length, chosen[0].name];
  document.getElementById('t').value = 'typed';
  form.reset();
  console.log('reset ' + [...before, f.files.length, chosen.length,
      f.files !== chosen, f.files === f.files,
      document.getElementById('t').value].join(' '));
});
f.focus();
console.log('ready');
</script>)");
  std::unique_ptr<WebContents> contents = NewContents();
  contents->SetEmbedderHooks(&hooks);
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 ready"));
  ClickAsUser(contents.get());
  ASSERT_TRUE(recorder.WaitForLine("console 1 reset"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(recorder.Has("console 1 reset 1 kept.txt 0 1 true true start"))
      << ::testing::PrintToString(recorder.log());
  contents->SetEmbedderHooks(nullptr);
}

// In an editing host the arrows, Home and End move the caret (Shift
// extends the selection, an arrow without it ends the selection at its
// side), typing replaces the selection, Ctrl+A and the select-all command
// select the host's text, and delete, copy, cut, replace and paste act on
// it through the main process's clipboard; undo brings the selection back.
// Pages see this only through the text and the clipboard: they have no
// Range or Selection.
TEST_F(WebContentsFormsTest, EditingHostSelectionsFollowKeysAndCommands) {
  const std::string page = WriteFixture("selecting.html", R"(
<div id=e contenteditable>hello world</div>
<script>
const e = document.getElementById('e');
e.addEventListener('input', (ev) => console.log('input ' + ev.inputType +
    ' ' + JSON.stringify(e.textContent)));
let keys = 0;
document.addEventListener('keyup', () => console.log('keyup ' + ++keys));
e.focus();
console.log('ready ' + [typeof getSelection, typeof document.getSelection,
    typeof document.createRange, typeof Range, typeof Selection,
    typeof StaticRange, 'onselectionchange' in document].join(' '));
</script>)");
  Clipboard::Get()->Clear(ClipboardBuffer::kCopyPaste);
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 ready"));
  EXPECT_TRUE(
      recorder.Has("console 1 ready undefined undefined undefined "
                   "undefined undefined undefined false"))
      << ::testing::PrintToString(recorder.log());
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  auto press = [widget](KeyboardCode code, int32_t modifiers,
                        char16_t text = 0) {
    for (int type : {int(InputEvent::kRawKeyDown), int(InputEvent::kChar),
                     int(InputEvent::kKeyUp)}) {
      if (type == InputEvent::kChar && !text)
        continue;
      NativeKeyboardEvent event;
      event.type = type;
      event.modifiers = modifiers;
      event.windows_key_code = int(code);
      event.dom_code = uint32_t(UsLayoutKeyboardCodeToDomCode(code));
      if (type == InputEvent::kChar)
        event.text[0] = text;
      EXPECT_TRUE(widget->ForwardKeyboardEvent(event));
    }
  };
  const int32_t kShift = InputEvent::kShiftKey;
  // "he" selected from the start, typed over.
  press(KeyboardCode::kHome, 0);
  press(KeyboardCode::kRight, kShift);
  press(KeyboardCode::kRight, kShift);
  press(KeyboardCode(0x4A), kShift, u'J');
  // "ld" selected backwards from the end; Left ends it at its start.
  press(KeyboardCode::kEnd, 0);
  press(KeyboardCode::kLeft, kShift);
  press(KeyboardCode::kLeft, kShift);
  press(KeyboardCode::kLeft, 0);
  press(KeyboardCode(0xBC), kShift, u'<');
  // "l" selected forwards; Right ends it at its end.
  press(KeyboardCode::kRight, kShift);
  press(KeyboardCode::kRight, 0);
  press(KeyboardCode(0xBE), kShift, u'>');
  press(KeyboardCode::kA, InputEvent::kControlKey, u'a');
  ASSERT_TRUE(recorder.WaitForLine("console 1 keyup 13"))
      << ::testing::PrintToString(recorder.log());
  auto* frame =
      static_cast<RenderFrameHostImpl*>(contents->GetPrimaryMainFrame());
  ASSERT_TRUE(frame);
  frame->ExecuteEditCommand("copy", "");
  frame->ExecuteEditCommand("delete", "");
  ASSERT_TRUE(recorder.WaitForLine("console 1 input deleteContentBackward"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_EQ(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste),
            u"Jllo wor<l>d");
  Clipboard::Get()->Clear(ClipboardBuffer::kCopyPaste);
  frame->ExecuteEditCommand("undo", "");
  frame->ExecuteEditCommand("cut", "");
  ASSERT_TRUE(recorder.WaitForLine("console 1 input deleteByCut"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_EQ(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste),
            u"Jllo wor<l>d");
  frame->ExecuteEditCommand("undo", "");
  frame->ExecuteEditCommand("unselect", "");
  frame->ExecuteEditCommand("insertText", "!");
  frame->ExecuteEditCommand("selectAll", "");
  frame->ExecuteEditCommand("insertText", "new");
  // Replacing and pasting (the clipboard still holds the cut text) act on
  // the selection too.
  frame->ExecuteEditCommand("selectAll", "");
  frame->ExecuteEditCommand("replace", "old");
  frame->ExecuteEditCommand("paste", "");
  frame->ExecuteEditCommand("selectAll", "");
  frame->ExecuteEditCommand("pasteAndMatchStyle", "");
  ASSERT_TRUE(recorder.WaitForLine("console 1 input insertFromPaste \"Jllo"))
      << ::testing::PrintToString(recorder.log());
  std::vector<std::string> console;
  for (const std::string& line : recorder.log()) {
    if (line.rfind("console 1 input", 0) == 0)
      console.push_back(line);
  }
  EXPECT_THAT(console, ::testing::ElementsAre(
                           "console 1 input insertText \"Jllo world\"",
                           "console 1 input insertText \"Jllo wor<ld\"",
                           "console 1 input insertText \"Jllo wor<l>d\"",
                           "console 1 input deleteContentBackward \"\"",
                           "console 1 input historyUndo \"Jllo wor<l>d\"",
                           "console 1 input deleteByCut \"\"",
                           "console 1 input historyUndo \"Jllo wor<l>d\"",
                           "console 1 input insertText \"Jllo wor<l>d!\"",
                           "console 1 input insertText \"new\"",
                           "console 1 input insertReplacementText \"old\"",
                           "console 1 input insertFromPaste "
                           "\"oldJllo wor<l>d\"",
                           "console 1 input insertFromPaste \"Jllo wor<l>d\""));
}

// A form whose body is over what the main process takes (16 MiB) is not
// sent, whatever its encoding: the page hears why, and its renderer lives on
// to submit a smaller form.
TEST_F(WebContentsFormsTest, OversizedFormsAreNotSent) {
  test::LoopbackServer server;
  server.AddRoute("/done", Html("<title>done</title>"));
  server.AddRoute("/form", Html(R"(
<form id=url method=post action=/big><textarea name=t></textarea></form>
<form id=multi method=post enctype=multipart/form-data action=/big>
<textarea name=t></textarea></form>
<form id=small method=post enctype=text/plain action=/done>
<input name=s value=1></form>
<script>addEventListener('load', () => {
  const big = 'a'.repeat(16 * 1024 * 1024);
  for (const id of ['url', 'multi']) {
    const form = document.getElementById(id);
    form.elements[0].value = big;
    form.submit();
  }
  document.getElementById('small').submit();
})</script>)"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/form"))));
  ASSERT_TRUE(recorder.WaitForLine("title done"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_EQ(std::count(recorder.log().begin(), recorder.log().end(),
                       "console 3 The form was not submitted: its data is "
                       "larger than the limit of 16 MiB."),
            2);
  EXPECT_FALSE(contents->IsCrashed());
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].target, "/done");
  EXPECT_EQ(log[1].body, "s=1\r\n");
}

// A text/plain form sends name=value lines (a file by its name), from a
// sub-frame too; the navigation is a POST of the frame alone.
TEST_F(WebContentsFormsTest, PlainTextFormsPostFromSubFrames) {
  test::LoopbackServer server;
  server.AddRoute("/plain",
                  Html("<script>console.log('posted ' + (parent !== window))"
                       "</script>"));
  server.AddRoute("/inner", Html(R"(
<form id=f method=post enctype=TEXT/PLAIN action=/plain>
<input name=a value="1 2"><textarea name=b>x=y
z</textarea><input type=file name=c></form>
<script>addEventListener('load', () => document.getElementById('f').submit())
</script>)"));
  server.AddRoute("/outer", Html("<title>outer</title><iframe src=/inner>"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/outer"))));
  ASSERT_TRUE(recorder.WaitForLine("console 1 posted true"))
      << ::testing::PrintToString(recorder.log());
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].method, "POST");
  EXPECT_EQ(log[2].target, "/plain");
  EXPECT_EQ(log[2].GetHeader("Content-Type"), "text/plain");
  EXPECT_EQ(log[2].body, "a=1 2\r\nb=x=y\r\nz\r\nc=\r\n");
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), server.UrlFor("/outer"));
}

// Editing hosts (plaintext-only and true alike) edit their text at the
// caret (placed here by Home and Right): typed characters and line breaks,
// Backspace and Delete (across text nodes), each between a cancelable
// beforeinput and input; each host undoes its own edits through the main
// process's undo and redo commands.
TEST_F(WebContentsFormsTest, EditingHostsEditAtTheCaretWithUndoPerHost) {
  const std::string page = WriteFixture("hosts.html", R"(
<div id=e contenteditable=plaintext-only>ab<b>cd</b></div>
<div id=other contenteditable>x</div>
<script>
const e = document.getElementById('e'), other = document.getElementById('other');
e.addEventListener('beforeinput', ev => {
  if (ev.data === 'Z') {
    ev.preventDefault();
    console.log('prevented ' + ev.inputType);
  }
});
document.addEventListener('input', ev => {
  console.log('input ' + ev.target.id + ' ' + ev.inputType + ' ' +
              JSON.stringify(ev.target.textContent));
  if (ev.target === other && ev.inputType === 'historyUndo') e.focus();
});
e.focus();
</script>)");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  auto press = [widget](KeyboardCode code, char16_t text) {
    for (int type : {int(InputEvent::kRawKeyDown), int(InputEvent::kChar),
                     int(InputEvent::kKeyUp)}) {
      if (type == InputEvent::kChar && !text)
        continue;
      NativeKeyboardEvent event;
      event.type = type;
      event.windows_key_code = int(code);
      event.dom_code = uint32_t(UsLayoutKeyboardCodeToDomCode(code));
      if (type == InputEvent::kChar)
        event.text[0] = text;
      EXPECT_TRUE(widget->ForwardKeyboardEvent(event));
    }
  };
  // Focus put the caret at the host's end; it goes to after "a".
  press(KeyboardCode::kHome, 0);
  press(KeyboardCode::kRight, 0);
  press(KeyboardCode(0x58), u'x');
  press(KeyboardCode::kZ, u'Z');
  press(KeyboardCode::kBackspace, u'\b');
  press(KeyboardCode::kDelete, 0x7F);
  press(KeyboardCode::kDelete, 0x7F);
  press(KeyboardCode::kReturn, u'\r');
  press(KeyboardCode::kTab, u'\t');
  press(KeyboardCode(0x59), u'y');
  ASSERT_TRUE(recorder.WaitForLine("console 1 input other insertText"))
      << ::testing::PrintToString(recorder.log());
  auto* frame =
      static_cast<RenderFrameHostImpl*>(contents->GetPrimaryMainFrame());
  ASSERT_TRUE(frame);
  frame->ExecuteEditCommand("undo", "");
  ASSERT_TRUE(recorder.WaitForLine("console 1 input other historyUndo"));
  for (const char* command : {"undo", "undo", "redo"})
    frame->ExecuteEditCommand(command, "");
  frame->ExecuteEditCommand("insertText", "!");
  ASSERT_TRUE(recorder.WaitForLine("console 1 input e insertText \"a!"))
      << ::testing::PrintToString(recorder.log());
  std::vector<std::string> console;
  for (const std::string& line : recorder.log()) {
    if (line.rfind("console ", 0) == 0)
      console.push_back(line);
  }
  EXPECT_THAT(console, ::testing::ElementsAre(
                           "console 1 input e insertText \"axbcd\"",
                           "console 1 prevented insertText",
                           "console 1 input e deleteContentBackward \"abcd\"",
                           "console 1 input e deleteContentForward \"acd\"",
                           "console 1 input e deleteContentForward \"ad\"",
                           "console 1 input e insertLineBreak \"a\\nd\"",
                           "console 1 input other insertText \"xy\"",
                           "console 1 input other historyUndo \"x\"",
                           "console 1 input e historyUndo \"ad\"",
                           "console 1 input e historyUndo \"acd\"",
                           "console 1 input e historyRedo \"ad\"",
                           "console 1 input e insertText \"a!d\""));
}

}  // namespace
}  // namespace engine
