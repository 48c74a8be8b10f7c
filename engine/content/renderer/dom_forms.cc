// Form owners, checkedness, selectedness, reset, constraints and
// submission.
#include "engine/content/renderer/dom_forms.h"

#include <cstdlib>
#include <memory>

#include "engine/base/string_util.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/dom_wrapper_world.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

// The fallback stands in only for a missing attribute. One that is present but empty gives an
// empty string, so a checkbox with value="" submits "" and not "on".
std::string AttributeOr(const DomElement* element,
                        std::string_view name,
                        std::string fallback = std::string()) {
  const std::string* value = element->GetAttribute(name);
  return value ? *value : fallback;
}

// The next node after `node` in tree order inside `root`, or null.
DomNode* NextInTree(DomNode* node, const DomNode* root) {
  // Children come first, then the next sibling, then the next sibling of the nearest ancestor that
  // has one. The climb stops at `root`, so the walk does not leave the subtree even when `root`
  // has siblings of its own.
  if (node->first_child())
    return node->first_child();
  while (node && node != root && !node->next_sibling())
    node = node->parent();
  if (!node || node == root)
    return nullptr;
  return node->next_sibling();
}

// Calls `visit` on each element inside `root`, in tree order.
template <typename Visit>
void ForEachElement(DomNode* root, Visit visit) {
  // `root` itself is not visited. The next node is looked up after `visit` returns, so a visitor
  // must not move or remove the node it is given, or the walk loses its place.
  for (DomNode* node = root->first_child(); node;
       node = NextInTree(node, root)) {
    if (node->IsElement())
      visit(node->AsElement());
  }
}

// For a subtree that is not in the document this is its topmost node, so radio groups and form
// controls are found there as well.
DomNode* TreeRoot(DomNode* node) {
  while (node->parent())
    node = node->parent();
  return node;
}

// Only these elements can have a form owner: FormOwner gives null for anything else. An option is
// not among them and is reached through its select.
bool IsListed(const DomElement* element) {
  for (const char* tag : {"input", "button", "select", "textarea", "fieldset",
                          "output", "object"}) {
    if (element->HasTagName(tag))
      return true;
  }
  return false;
}

// The lower-case type of an input ("text" when missing), or of a button
// ("submit" when missing or unknown).
std::string ControlType(const DomElement* element) {
  if (element->HasTagName("button")) {
    std::string type = ToLowerASCII(AttributeOr(element, "type", "submit"));
    // Any value but "reset" and "button" falls back to "submit", so type="foo" on a button still
    // submits. An input's type is not checked this way: "foo" stays "foo".
    return type == "reset" || type == "button" ? type : "submit";
  }
  return ToLowerASCII(AttributeOr(element, "type", "text"));
}

bool IsSubmitButton(const DomElement* element) {
  if (element->HasTagName("button"))
    return ControlType(element) == "submit";
  if (!element->HasTagName("input"))
    return false;
  const std::string type = ControlType(element);
  return type == "submit" || type == "image";
}

bool IsResetButton(const DomElement* element) {
  return (element->HasTagName("button") || element->HasTagName("input")) &&
         ControlType(element) == "reset";
}

// State is created on the first write. Readers look at form_control_state() directly and take a
// null state as untouched, where the content attributes decide.
DomFormControlState& StateOf(DomElement* element) {
  std::unique_ptr<DomFormControlState>& state = element->form_control_state();
  if (!state)
    state = std::make_unique<DomFormControlState>();
  return *state;
}

// A disabled control, or one inside a disabled fieldset (but not in its
// first legend).
bool IsDisabled(const DomElement* element) {
  if (element->HasAttribute("disabled"))
    return true;
  // `child` trails one step behind `node`, so at each ancestor it is the direct child through
  // which the control is reached. That is what the legend test below compares.
  const DomNode* child = element;
  for (DomNode* node = element->parent(); node; node = node->parent()) {
    if (node->IsElement()) {
      const DomElement* ancestor = node->AsElement();
      if (ancestor->HasTagName("fieldset") &&
          ancestor->HasAttribute("disabled")) {
        const DomNode* legend = ancestor->first_child();
        while (legend && !(legend->IsElement() &&
                           legend->AsElement()->HasTagName("legend"))) {
          legend = legend->next_sibling();
        }
        // With no legend in the fieldset `legend` ends as null, which differs from `child`, so the
        // control is disabled. A control in a second legend is disabled too, since only the first
        // one is compared.
        if (legend != child)
          return true;
      }
    }
    child = node;
  }
  return false;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // The line feed of an existing pair is skipped, or "a\r\nb" would come out with two breaks.
      // A lone \r, a lone \n and a pair each become one \r\n.
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The page world's context of `document`, or null.
DomScriptContext* PageContextOf(DomDocument* document) {
  if (!document || !document->is_live())
    return nullptr;
  for (DomWrapperWorld* world : document->worlds()) {
    DomScriptContext* context = world->script_context();
    if (context && context->world_id() == 0)
      return context;
  }
  return nullptr;
}

// The frame showing `document`.
RendererFrame* FrameOf(DomDocument* document) {
  DomScriptContext* context = PageContextOf(document);
  if (!context)
    return nullptr;
  // Reading the context makes a local handle, which needs a scope. The frame is returned as a
  // plain pointer, so it may be used after the scope has closed.
  v8::HandleScope scope(context->isolate());
  return RendererFrame::FromContext(context->context());
}

// A form whose body is over what the main process takes is not sent.
void ReportOversizedForm(RendererFrame* frame) {
  frame->AddConsoleMessage(ConsoleMessageLevel::kError,
                           "The form was not submitted: its data is larger "
                           "than the limit of 16 MiB.",
                           0, frame->GetDocumentUrl());
}

// `url` with `query` instead of its own.
CanonicalUrl WithQuery(const CanonicalUrl& url, const std::string& query) {
  // The fragment comes off first and goes back on last, so that the query lands before it:
  // "/p?old#top" with "a=1" becomes "/p?a=1#top". Without a '?' find() gives npos and substr keeps
  // the whole text.
  std::string text = url.WithoutRef().spec();
  text = text.substr(0, text.find('?')) + "?" + query;
  if (url.has_ref())
    text += "#" + std::string(url.ref());
  return CanonicalUrl(text);
}

// Returns false when a listener prevented the default. The listeners have run by the time this
// returns, so the caller must expect the tree, the attributes and even the page to have changed.
bool Fire(DomElement* target, const char* type, bool bubbles, bool cancelable) {
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kEvent, bubbles, cancelable,
                       /*trusted=*/true);
  bool not_prevented = true;
  DispatchDomEvent(target->document(), target, event.get(), &not_prevented);
  return not_prevented;
}

std::string CollapseWhitespace(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // A run of whitespace is only remembered here and written before the next other character.
      // Leading runs are dropped because `out` is still empty, trailing ones because nothing
      // follows: " a \n b " becomes "a b".
      space = !out.empty();
      continue;
    }
    if (space)
      out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Looks through one optgroup at most. An option nested any deeper has no owning select, and
// SelectOptions leaves it out for the same reason.
DomElement* OwningSelect(DomElement* option) {
  DomNode* parent = option->parent();
  if (parent && parent->IsElement() &&
      parent->AsElement()->HasTagName("optgroup")) {
    parent = parent->parent();
  }
  if (parent && parent->IsElement() &&
      parent->AsElement()->HasTagName("select")) {
    return parent->AsElement();
  }
  return nullptr;
}

// A select that shows one option: one of its options is selected whenever
// it has an enabled one.
bool ShowsOneOption(const DomElement* select) {
  if (select->HasAttribute("multiple"))
    return false;
  const std::string* size = select->GetAttribute("size");
  // atoi gives 0 for text that is not a number, so size="abc" counts as one shown option, just as
  // a missing size does, while size="4" does not.
  return !size || std::atoi(size->c_str()) <= 1;
}

bool PatternMatches(v8::Local<v8::Context> context,
                    const std::string& pattern,
                    const std::string& value) {
  v8::Isolate* isolate = context->GetIsolate();
  // Catches what compiling or running the pattern throws, so that a bad pattern in the markup does
  // not surface as an exception in the page's script.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> source;
  v8::Local<v8::String> subject;
  v8::Local<v8::RegExp> regexp;
  // The group makes the anchors hold for the whole pattern. For "a|b" plain anchors would give
  // "^a|b$", which accepts "ax"; "^(?:a|b)$" accepts only "a" or "b".
  if (!v8::String::NewFromUtf8(isolate, ("^(?:" + pattern + ")$").c_str())
           .ToLocal(&source) ||
      !v8::String::NewFromUtf8(isolate, value.c_str()).ToLocal(&subject)) {
    return true;
  }
  // A pattern that does not compile constrains nothing; one that backtracks
  // without end fails the match.
  if (!v8::RegExp::NewWithBacktrackLimit(context, source, v8::RegExp::kUnicode,
                                         1000000)
           .ToLocal(&regexp)) {
    return true;
  }
  v8::Local<v8::Object> match;
  if (!regexp->Exec(context, subject).ToLocal(&match))
    return false;
  // Exec gives a null value when the subject does not match, and an empty handle, handled above,
  // when it fails.
  return !match->IsNull();
}

}  // namespace

DomElement* FormOwner(DomElement* control) {
  if (!control || !IsListed(control))
    return nullptr;
  // A form attribute takes the place of the ancestor search altogether. If it names no form, the
  // control has no owner, even when it sits inside one.
  if (const std::string* id = control->GetAttribute("form")) {
    // Only a form of the same document, by id.
    DomDocument* document = control->document();
    DomElement* form = document && control->IsConnected()
                           ? document->GetElementById(*id)
                           : nullptr;
    return form && form->HasTagName("form") ? form : nullptr;
  }
  for (DomNode* node = control->parent(); node; node = node->parent()) {
    if (node->IsElement() && node->AsElement()->HasTagName("form"))
      return node->AsElement();
  }
  return nullptr;
}

std::vector<DomElement*> FormElements(DomElement* form) {
  std::vector<DomElement*> elements;
  if (!form || !form->HasTagName("form"))
    return elements;
  // Controls may name the form from anywhere in its tree.
  ForEachElement(TreeRoot(form), [&](DomElement* element) {
    // Being inside the form is not enough: a control there whose form attribute names another form
    // is left out. The result is in tree order, which is also the order in which entries are sent.
    if (IsListed(element) && FormOwner(element) == form)
      elements.push_back(element);
  });
  return elements;
}

bool IsCheckable(const DomElement* element) {
  if (!element || !element->HasTagName("input"))
    return false;
  const std::string type = ControlType(element);
  return type == "checkbox" || type == "radio";
}

bool IsChecked(DomElement* element) {
  if (!IsCheckable(element))
    return false;
  const auto& state = element->form_control_state();
  // Once checkedness is dirty, the checked attribute no longer counts. Until then the attribute is
  // read live, so changing it in the markup changes the answer.
  if (state && state->checked_dirty)
    return state->checked;
  return element->HasAttribute("checked");
}

void SetChecked(DomElement* element, bool checked) {
  if (!IsCheckable(element))
    return;
  DomFormControlState& state = StateOf(element);
  // Set even when the value does not change: from now on the control ignores its checked attribute
  // until ResetForm clears the flag.
  state.checked_dirty = true;
  state.checked = checked;
  if (!checked || ControlType(element) != "radio")
    return;
  const std::string name = AttributeOr(element, "name");
  if (name.empty())
    return;  // a radio with no name is a group of its own
  DomElement* form = FormOwner(element);
  // A group is the radios of one tree with the same name and the same form owner. Radios without
  // an owner compare as null to null, so they form a group among themselves.
  ForEachElement(TreeRoot(element), [&](DomElement* other) {
    if (other != element && IsCheckable(other) &&
        ControlType(other) == "radio" && AttributeOr(other, "name") == name &&
        FormOwner(other) == form) {
      DomFormControlState& other_state = StateOf(other);
      // The others must become dirty too, or one with a checked attribute would still read as
      // checked next to the new choice.
      other_state.checked_dirty = true;
      other_state.checked = false;
    }
  });
}

std::vector<DomElement*> SelectOptions(DomElement* select) {
  std::vector<DomElement*> options;
  if (!select || !select->HasTagName("select"))
    return options;
  // The owner test drops options that lie inside the select but deeper than one optgroup. Indexes
  // used by the functions below are positions in this list.
  ForEachElement(select, [&](DomElement* element) {
    if (element->HasTagName("option") && OwningSelect(element) == select)
      options.push_back(element);
  });
  return options;
}

bool IsOptionSelected(DomElement* option) {
  if (!option || !option->HasTagName("option"))
    return false;
  DomElement* select = OwningSelect(option);
  if (select && ShowsOneOption(select)) {
    // The select decides: its selected index is this option's.
    std::vector<DomElement*> options = SelectOptions(select);
    // SelectedIndex reads the options' state directly and does not call back here, so the two do
    // not recurse. Its index refers to the same list as `options`; -1 means that none is selected.
    const int index = SelectedIndex(select);
    return index >= 0 && options[size_t(index)] == option;
  }
  const auto& state = option->form_control_state();
  if (state && state->selected_dirty)
    return state->selected;
  return option->HasAttribute("selected");
}

void SetOptionSelected(DomElement* option, bool selected) {
  if (!option || !option->HasTagName("option"))
    return;
  DomElement* select = OwningSelect(option);
  if (select && ShowsOneOption(select) && selected) {
    // Every option gets a dirty state, the chosen one true and the rest false, so that no selected
    // attribute competes with the choice. Where several options can be selected, only the option
    // itself is changed, below.
    for (DomElement* other : SelectOptions(select)) {
      DomFormControlState& state = StateOf(other);
      state.selected_dirty = true;
      state.selected = other == option;
    }
    return;
  }
  DomFormControlState& state = StateOf(option);
  state.selected_dirty = true;
  state.selected = selected;
}

int SelectedIndex(DomElement* select) {
  std::vector<DomElement*> options = SelectOptions(select);
  // The last option marked selected wins in a single select, the first
  // one is reported in a multiple one.
  int chosen = -1;
  const bool single = select && ShowsOneOption(select);
  bool set_by_script = false;
  for (size_t i = 0; i < options.size(); ++i) {
    const auto& state = options[i]->form_control_state();
    // Counts a dirty option even when it is not selected. This is how "none chosen" is told apart
    // from "never touched", and only the latter falls back to the first enabled option.
    set_by_script = set_by_script || (state && state->selected_dirty);
    const bool selected = state && state->selected_dirty
                              ? state->selected
                              : options[i]->HasAttribute("selected");
    if (selected) {
      // A single select keeps going, so a later option overwrites the choice. With the first and
      // third of three options marked selected, it gives 2, and a multiple select stops at 0.
      chosen = int(i);
      if (!single)
        break;
    }
  }
  // A single select shows its first enabled option until one is chosen
  // (selectedIndex = -1 chooses none).
  if (chosen >= 0 || !single || set_by_script)
    return chosen;
  for (size_t i = 0; i < options.size(); ++i) {
    if (!IsDisabled(options[i]))
      return int(i);
  }
  return -1;
}

// An index outside the list, such as -1, deselects every option. As all of them are then dirty,
// SelectedIndex reports -1 and does not fall back to the first enabled option.
void SetSelectedIndex(DomElement* select, int index) {
  std::vector<DomElement*> options = SelectOptions(select);
  for (size_t i = 0; i < options.size(); ++i) {
    DomFormControlState& state = StateOf(options[i]);
    state.selected_dirty = true;
    state.selected = int(i) == index;
  }
}

std::string OptionText(DomElement* option) {
  return CollapseWhitespace(option->TextContent());
}

std::string OptionValue(DomElement* option) {
  if (const std::string* value = option->GetAttribute("value"))
    return *value;
  return OptionText(option);
}

// Changes the control before the click is dispatched, so that listeners see the new state. Finish
// then keeps the change or undoes it, depending on what the listeners did. For a target that is
// not an enabled checkbox or radio, `changed_` is not set and Finish does nothing.
DomCheckableClick::DomCheckableClick(DomNode* target) {
  if (!target || !target->IsElement() || !IsCheckable(target->AsElement()) ||
      IsDisabled(target->AsElement())) {
    return;
  }
  element_ = target->AsElement();
  const bool radio = ControlType(element_.get()) == "radio";
  if (radio && IsChecked(element_.get()))
    return;  // a checked radio stays checked: nothing changes
  auto save = [this](DomElement* element) {
    const auto& state = element->form_control_state();
    // An empty optional records that the element had no state yet, so that an undo can remove the
    // state again and let the checked attribute decide as before.
    saved_.emplace_back(
        element,
        state ? std::optional<DomFormControlState>(*state) : std::nullopt);
  };
  save(element_.get());
  const std::string name = AttributeOr(element_.get(), "name");
  if (radio && !name.empty()) {
    DomElement* form = FormOwner(element_.get());
    // The test must pick the same radios as the one in SetChecked. A radio cleared there but not
    // saved here would stay cleared after a prevented click.
    ForEachElement(TreeRoot(element_.get()), [&](DomElement* other) {
      if (other != element_.get() && IsCheckable(other) &&
          ControlType(other) == "radio" && AttributeOr(other, "name") == name &&
          FormOwner(other) == form) {
        save(other);
      }
    });
  }
  // Runs after the saving, since SetChecked creates states and marks the whole group dirty. A
  // checkbox is toggled, while a radio can only be switched on.
  SetChecked(element_.get(), radio ? true : !IsChecked(element_.get()));
  changed_ = true;
}

DomCheckableClick::~DomCheckableClick() = default;

void DomCheckableClick::Finish(bool not_prevented) {
  if (!changed_)
    return;
  // A prevented click puts every saved control back, for a radio the one that was checked before
  // as well. No input or change event is fired.
  if (!not_prevented) {
    for (auto& [element, state] : saved_) {
      if (state)
        StateOf(element.get()) = *state;
      else
        element->form_control_state().reset();
    }
    return;
  }
  // If a listener removed the control during the click, its new state stays but no events are
  // sent.
  if (!element_->IsConnected())
    return;
  Fire(element_.get(), "input", true, false);
  Fire(element_.get(), "change", true, false);
}

// Each choice of files has its own number: a FileList handed out shows one
// choice.
static uint64_t NextFilesChoice() {
  // Counts up from 1 across all file inputs, so two choices do not share a number, even when they
  // name the same files.
  static uint64_t last_choice = 0;
  return ++last_choice;
}

void ResetForm(DomElement* form) {
  if (!form || !form->HasTagName("form") || !Fire(form, "reset", true, true))
    return;
  // The reset event has gone out by now and was not prevented. The controls are collected after
  // it, so changes made by its listeners are taken into account.
  for (DomElement* control : FormElements(form)) {
    if (DomTextField* field = DomTextField::From(control))
      field->ResetToDefault();
    // A file input forgets the files chosen for it.
    auto& files_state = control->form_control_state();
    // The number changes only when there was something to forget, so resetting an input without
    // files leaves its choice as it was.
    if (files_state && !files_state->files.empty()) {
      files_state->files.clear();
      files_state->files_choice = NextFilesChoice();
    }
    // Clearing the flag is enough: IsChecked then goes back to the checked attribute and ignores
    // the old value.
    if (auto& state = control->form_control_state())
      state->checked_dirty = false;
    // SelectOptions is empty for anything but a select, so no tag test is needed. With no option
    // dirty, a single select also regains its default of the first enabled one.
    for (DomElement* option : SelectOptions(control)) {
      if (auto& state = option->form_control_state())
        state->selected_dirty = false;
    }
  }
}

bool IsControlValid(v8::Local<v8::Context> context, DomElement* control) {
  if (!control || IsDisabled(control) || control->HasAttribute("readonly"))
    return true;  // barred from validation
  const bool required = control->HasAttribute("required");
  if (control->HasTagName("select")) {
    if (!required)
      return true;
    const int index = SelectedIndex(control);
    // An option with an empty value counts as no answer. <option value="">Pick</option> fails,
    // while <option>Pick</option> passes, because its text serves as its value.
    return index >= 0 &&
           !OptionValue(SelectOptions(control)[size_t(index)]).empty();
  }
  if (IsCheckable(control)) {
    if (!required)
      return true;
    if (ControlType(control) == "checkbox")
      return IsChecked(control);
    // A required radio needs one checked in its group.
    if (IsChecked(control))
      return true;
    const std::string name = AttributeOr(control, "name");
    DomElement* form = FormOwner(control);
    bool any = false;
    // A radio without a name is a group of its own and was already found unchecked above, so `any`
    // stays false and the control is invalid.
    if (!name.empty()) {
      ForEachElement(TreeRoot(control), [&](DomElement* other) {
        any = any || (IsCheckable(other) && ControlType(other) == "radio" &&
                      AttributeOr(other, "name") == name &&
                      FormOwner(other) == form && IsChecked(other));
      });
    }
    return any;
  }
  DomTextField* field = DomTextField::From(control);
  if (!field || ControlType(control) == "hidden")
    return true;
  const std::string value = UTF16ToUTF8(field->Value());
  // An empty value is judged by `required` alone. The pattern is skipped for it below, so an
  // optional field may stay blank whatever its pattern says.
  if (required && value.empty())
    return false;
  const std::string* pattern = control->GetAttribute("pattern");
  if (pattern && !value.empty() && control->HasTagName("input"))
    return PatternMatches(context, *pattern, value);
  return true;
}

bool CheckFormValidity(v8::Local<v8::Context> context, DomElement* form) {
  bool valid = true;
  // Does not stop at the first failure: each invalid control gets its own event. Preventing that
  // event has no effect on the result.
  for (DomElement* control : FormElements(form)) {
    if (!IsControlValid(context, control)) {
      valid = false;
      Fire(control, "invalid", false, true);
    }
  }
  return valid;
}

std::vector<std::pair<std::string, std::string>> FormDataEntries(
    DomElement* form,
    DomElement* submitter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Keeps only name and value. A chosen file is reduced to its name here, and the mark that it is
  // a file is lost.
  for (DomFormEntry& entry : FormEntries(form, submitter))
    pairs.emplace_back(std::move(entry.name), std::move(entry.value));
  return pairs;
}

std::vector<DomFormEntry> FormEntries(DomElement* form, DomElement* submitter) {
  std::vector<DomFormEntry> entries;
  for (DomElement* control : FormElements(form)) {
    if (IsDisabled(control) || control->HasTagName("fieldset") ||
        control->HasTagName("output") || control->HasTagName("object")) {
      continue;
    }
    const std::string type = ControlType(control);
    const bool button =
        control->HasTagName("button") ||
        (control->HasTagName("input") && (type == "submit" || type == "image" ||
                                          type == "reset" || type == "button"));
    // Of all the buttons only the one that caused the submission sends its name and value. With a
    // null submitter none does.
    if (button && control != submitter)
      continue;
    if (IsCheckable(control) && !IsChecked(control))
      continue;
    const std::string name = AttributeOr(control, "name");
    // Handled before the check for an empty name, because an image button without one still sends
    // "x" and "y". Named "go", it sends "go.x" and "go.y".
    if (control->HasTagName("input") && type == "image") {
      // The click's position: there is no layout, so 0,0.
      const std::string prefix = name.empty() ? "" : name + ".";
      entries.push_back(DomFormEntry{prefix + "x", "0"});
      entries.push_back(DomFormEntry{prefix + "y", "0"});
      continue;
    }
    if (name.empty())
      continue;
    if (control->HasTagName("select")) {
      // Each selected option adds an entry of its own under the same name, so a multiple select
      // may send several and one with no selection sends none.
      for (DomElement* option : SelectOptions(control)) {
        if (IsOptionSelected(option) && !IsDisabled(option))
          entries.push_back(
              DomFormEntry{WithCrLf(name), WithCrLf(OptionValue(option))});
      }
      continue;
    }
    std::string value;
    if (IsCheckable(control)) {
      value = AttributeOr(control, "value", "on");
    } else if (DomTextField* field = DomTextField::From(control)) {
      value = UTF16ToUTF8(field->Value());
    } else if (type == "file") {
      // The value is the file's name (what urlencoded and plain-text
      // bodies send); no file chosen: one entry without a file.
      const auto& state = control->form_control_state();
      if (state && !state->files.empty()) {
        for (const DomChosenFile& file : state->files) {
          DomFormEntry entry{
              WithCrLf(name),
              WithCrLf(file.path.substr(file.path.rfind('/') + 1)), true, file};
          entries.push_back(std::move(entry));
        }
      } else {
        // The entry is still marked as a file, so a multipart body writes it as a file part with
        // an empty filename and no content.
        entries.push_back(DomFormEntry{WithCrLf(name), "", true, {}});
      }
      continue;
    } else {
      value = AttributeOr(control, "value");
    }
    entries.push_back(DomFormEntry{WithCrLf(name), WithCrLf(value)});
  }
  return entries;
}

std::string UrlEncodeFormData(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto append = [&out](const std::string& text) {
    // The bytes are read as unsigned so that those above 127 give valid indexes into kHex. "a b&"
    // becomes "a+b%26", and a UTF-8 character is escaped byte by byte.
    for (unsigned char c : text) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' ||
          c == '_') {
        out += char(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  for (const auto& [name, value] : entries) {
    // Each pair writes at least its '=', so `out` is empty only before the first one, even when
    // names and values are empty.
    if (!out.empty())
      out += '&';
    append(name);
    out += '=';
    append(value);
  }
  return out;
}

void SubmitForm(DomElement* form,
                DomElement* submitter,
                bool from_submit_call) {
  if (!form || !form->HasTagName("form") || !form->IsConnected())
    return;
  // Event listeners run below and may drop the page's last reference to the form or the button,
  // both of which are still needed afterwards.
  scoped_refptr<DomElement> keep(form);
  scoped_refptr<DomElement> keep_submitter(submitter);
  RendererFrame* frame = FrameOf(form->document());
  if (!frame)
    return;
  // A call of submit() from script goes straight to sending: neither validation nor the submit
  // event takes place, so a listener cannot stop it.
  if (!from_submit_call) {
    const bool no_validate =
        form->HasAttribute("novalidate") ||
        (submitter && submitter->HasAttribute("formnovalidate"));
    if (!no_validate) {
      DomScriptContext* page = PageContextOf(form->document());
      if (!page)
        return;
      v8::HandleScope scope(page->isolate());
      v8::Local<v8::Context> context = page->context();
      v8::Context::Scope context_scope(context);
      if (!CheckFormValidity(context, form))
        return;
    }
    if (!Fire(form, "submit", true, true))
      return;
    // A listener may have taken the form out, or the page away.
    frame = FrameOf(form->document());
    if (!frame || !form->IsConnected())
      return;
  }
  auto pick = [&](const char* submitter_name, const char* form_name) {
    // An attribute on the submitter wins by being present, even if it is empty. An empty
    // formaction thus overrides the form's action and, below, sends to the document's own URL.
    if (submitter && submitter->HasAttribute(submitter_name))
      return *submitter->GetAttribute(submitter_name);
    return AttributeOr(form, form_name);
  };
  const std::string action = pick("formaction", "action");
  // Must be resolved before `frame` may be replaced by the target: a relative action refers to the
  // base URL of the page that holds the form.
  CanonicalUrl url = action.empty() ? CanonicalUrl(frame->GetDocumentUrl())
                                    : frame->GetBaseUrl().Resolve(action);
  if (!url.is_valid())
    return;
  const bool post = ToLowerASCII(pick("formmethod", "method")) == "post";
  std::vector<DomFormEntry> entries = FormEntries(form, submitter);
  // A target naming a frame of the page loads the answer there (a name no
  // frame has, as _blank, stays in the form's own).
  if (RendererFrame* target =
          frame->FindFrameForTarget(pick("formtarget", "target"))) {
    frame = target;
  }
  if (post && url.SchemeIsHttpOrHttps()) {
    const std::string enctype = ToLowerASCII(pick("formenctype", "enctype"));
    // Any other enctype, including a missing or unknown one, is sent urlencoded.
    if (enctype != "multipart/form-data" && enctype != "text/plain") {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (DomFormEntry& entry : entries)
        pairs.emplace_back(std::move(entry.name), std::move(entry.value));
      std::string data = UrlEncodeFormData(pairs);
      if (data.size() > kMaxFormSubmissionBytes)
        return ReportOversizedForm(frame);
      frame->SubmitFormFromPage(url, std::move(data),
                                "application/x-www-form-urlencoded");
      return;
    }
    DomFormBody body = enctype == "text/plain" ? PlainTextFormBody(entries)
                                               : MultipartFormBody(entries);
    // Counts only the text held in memory. A chosen file is a part that carries a path, so the
    // size of its contents does not enter the sum.
    size_t bytes = 0;
    for (const FormBodyPartRecord& part : body.parts)
      bytes += part.bytes.size();
    // The parts are limited separately because many files add little text. Each chosen file adds
    // two parts and the closing boundary one more, so two files make five.
    if (bytes > kMaxFormSubmissionBytes ||
        body.parts.size() > kMaxFormSubmissionParts) {
      return ReportOversizedForm(frame);
    }
    frame->SubmitFormWithParts(url, std::move(body.content_type),
                               std::move(body.parts));
    return;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (DomFormEntry& entry : entries)
    pairs.emplace_back(std::move(entry.name), std::move(entry.value));
  const std::string data = UrlEncodeFormData(pairs);
  // A POST over HTTP has returned above, so what is left is a GET, or a POST to another scheme.
  if (!post && (url.SchemeIsHttpOrHttps() || url.SchemeIs("file"))) {
    // The data replaces the URL's query.
    url = WithQuery(url, data);
    if (!url.is_valid())
      return;
  }
  // Other schemes load the action as it is (a POST to a file or data URL
  // carries nothing).
  frame->NavigateFromPage(url, /*replace=*/false);
}

void RunFormButtonActivation(DomDocument* document, DomNode* target) {
  // The click may land on something inside a button, so the search goes upwards. The nearest
  // button or input settles it: if that one is disabled or has no form, nothing happens and no
  // outer element is tried.
  for (DomNode* node = target; node; node = node->parent()) {
    if (!node->IsElement())
      continue;
    DomElement* element = node->AsElement();
    if (!element->HasTagName("button") && !element->HasTagName("input"))
      continue;
    if (element->document() != document || IsDisabled(element))
      return;
    // Comes before the form lookup, so a file input that belongs to no form still opens its
    // chooser.
    if (element->HasTagName("input") && ControlType(element) == "file") {
      if (RendererFrame* frame = FrameOf(document))
        frame->RunFileChooser(element);
      return;
    }
    DomElement* form = FormOwner(element);
    if (!form)
      return;
    if (IsSubmitButton(element))
      SubmitForm(form, element, /*from_submit_call=*/false);
    else if (IsResetButton(element))
      ResetForm(form);
    return;
  }
}

void SetChosenFiles(DomElement* input, std::vector<DomChosenFile> files) {
  // An empty list changes nothing, so an earlier choice survives and no events are fired.
  if (files.empty() || !input->IsConnected())
    return;
  scoped_refptr<DomElement> keep(input);
  // The files and their new number are stored before the events, so that listeners reading the
  // input already find the new choice.
  StateOf(input).files = std::move(files);
  StateOf(input).files_choice = NextFilesChoice();
  Fire(input, "input", true, false);
  Fire(input, "change", true, false);
}

void SubmitImplicitly(DomElement* field) {
  scoped_refptr<DomElement> form(FormOwner(field));
  if (!form)
    return;
  std::vector<DomElement*> elements = FormElements(form.get());
  for (DomElement* element : elements) {
    if (IsSubmitButton(element)) {
      // Only the first submit button in tree order counts. If it is disabled, Enter does nothing,
      // even when an enabled one follows.
      if (IsDisabled(element))
        return;
      // Its click submits (RunFormButtonActivation), unless prevented.
      scoped_refptr<DomElement> button(element);
      scoped_refptr<DomEvent> click =
          DomEvent::Create("click", DomEventInterface::kMouseEvent,
                           /*bubbles=*/true, /*cancelable=*/true,
                           /*trusted=*/true);
      bool not_prevented = true;
      DispatchDomEvent(button->document(), button.get(), click.get(),
                       &not_prevented);
      return;
    }
  }
  // Without a submit button, only a form of one field submits on Enter.
  int fields = 0;
  for (DomElement* element : elements) {
    if (element->HasTagName("input") && DomTextField::IsTextField(element))
      ++fields;
  }
  // A form with two text fields, or with none, is not sent. The submitter is null, so no button's
  // attributes or value take part, but validation and the submit event still do.
  if (fields == 1)
    SubmitForm(form.get(), nullptr, /*from_submit_call=*/false);
}

}  // namespace engine
