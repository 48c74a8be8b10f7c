// Rows of focus, text fields, elementFromPoint and WheelEvent.
#include "engine/content/renderer/dom_input_bindings.h"

#include <cmath>
#include <string>

#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_focus.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// An offset into a field's value as script gives it: NaN is 0, negative
// values wrap as unsigned long does (so they land past the end and clamp).
uint32_t ToOffset(double number) {
  // Infinities give 0 as well as NaN. They must leave here, since fmod of an infinity is NaN and
  // converting that to an integer is undefined.
  if (!std::isfinite(number))
    return 0;
  // fmod keeps the sign and brings the size below 2^32, so the int64_t cast cannot overflow; the
  // unsigned cast then wraps negatives. 4.7 gives 4, 2^32 + 5 gives 5 and -1 gives 4294967295.
  return static_cast<uint32_t>(
      static_cast<int64_t>(std::trunc(std::fmod(number, 4294967296.0))));
}

// Tells elements that have a `value` member from those where it is an ordinary property.
// "textarea" is not listed, so callers must also ask DomTextField.
bool HasValueAttribute(const DomElement* element) {
  for (const char* tag : {"input", "button", "option", "select", "data",
                          "param", "li", "meter", "progress", "output"}) {
    if (element->HasTagName(tag))
      return true;
  }
  return false;
}

// Goes from the most specific kind to the most general. Inputs are also in HasValueAttribute, so
// the text field test has to come first: after i.value = 'hello' the attribute may still say
// "xyz", and the field's own value is the answer.
void ValueGetter(Holder holder, Args* args) {
  DomElement* element = ElementOf(holder, args);
  if (!element)
    return;
  if (DomTextField* field = DomTextField::From(element)) {
    args->Return(UTF16ToUTF8(field->Value()));
    return;
  }
  if (element->HasTagName("select")) {
    // A negative index means no option is selected. It must be caught before the size_t cast,
    // which would turn -1 into a huge subscript.
    const int index = SelectedIndex(element);
    args->Return(index < 0 ? std::string()
                           : OptionValue(SelectOptions(element)[size_t(index)]));
    return;
  }
  if (element->HasTagName("option")) {
    args->Return(OptionValue(element));
    return;
  }
  // A checkbox without the attribute reads "on", whereas the general case below reads an empty
  // string.
  if (IsCheckable(element)) {
    const std::string* value = element->GetAttribute("value");
    args->Return(value ? *value : std::string("on"));
    return;
  }
  if (HasValueAttribute(element)) {
    const std::string* value = element->GetAttribute("value");
    args->Return(value ? *value : std::string());
    return;
  }
  // Other elements have no value: an own property set through the setter
  // below shadows this accessor.
  args->SetReturnValue(v8::Undefined(args->isolate()));
}

// Mirrors ValueGetter: what is stored here is what that getter looks up for the same kind of
// element. Text fields keep their own value, a select moves its selection, and the rest write the
// attribute.
void ValueSetter(Holder holder, Args* args) {
  DomElement* element = ElementOf(holder, args);
  v8::Local<v8::Value> value;
  if (!element || !args->GetNext(&value))
    return;
  v8::Local<v8::Context> context = args->isolate()->GetCurrentContext();
  // Decided before the string conversion, so an expando keeps the value's type: d.value = 7 stores
  // a number. The property is defined directly on the holder because an ordinary assignment would
  // find this accessor on the prototype and call the setter again.
  if (!DomTextField::IsTextField(element) && !HasValueAttribute(element)) {
    // An expando, as on any object.
    holder
        ->CreateDataProperty(
            context, v8::String::NewFromUtf8Literal(args->isolate(), "value"),
            value)
        .FromMaybe(false);
    return;
  }
  // The conversion can run the page's own toString and throw; the exception is then left for the
  // caller and nothing is changed.
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text))
    return;
  v8::String::Utf8Value utf8(args->isolate(), text);
  // The length is passed along so that text with embedded NUL characters is not cut short. A
  // failed UTF-8 conversion leaves a null pointer and becomes an empty string.
  std::string converted(*utf8 ? *utf8 : "", size_t(utf8.length()));
  if (DomTextField* field = DomTextField::From(element)) {
    field->SetValue(UTF8ToUTF16(converted));
  } else if (element->HasTagName("select")) {
    // The first option of that value, else none.
    std::vector<DomElement*> options = SelectOptions(element);
    // Stays -1 when no option matches, which clears the selection. The loop condition stops at the
    // first match, so of two options with the same value the earlier is chosen.
    int index = -1;
    for (size_t i = 0; i < options.size() && index < 0; ++i) {
      if (OptionValue(options[i]) == converted)
        index = int(i);
    }
    SetSelectedIndex(element, index);
  } else {
    // An option's and a checkbox's value is its attribute.
    element->SetAttribute("value", std::move(converted));
  }
}

// Serves selectionStart and, with `end` set, selectionEnd. An element without a text field answers
// null here, while SelectionSetter throws for it.
void SelectionGetter(Holder holder, Args* args, bool end) {
  DomElement* element = ElementOf(holder, args);
  if (!element)
    return;
  DomTextField* field = DomTextField::From(element);
  if (!field) {
    args->SetReturnValue(v8::Null(args->isolate()));
    return;
  }
  args->Return(end ? field->selection_end() : field->selection_start());
}

// Moves one edge and drags the other along where they would cross, so start never exceeds end. The
// number is converted before the field is looked up, so a bad argument is reported ahead of the
// InvalidStateError.
void SelectionSetter(Holder holder, Args* args, bool end) {
  DomElement* element = ElementOf(holder, args);
  double number = 0;
  if (!element || !NextNumber(args, &number))
    return;
  DomTextField* field = DomTextField::From(element);
  if (!field) {
    args->ThrowError(
        "InvalidStateError: The element does not support selection.");
    return;
  }
  const uint32_t offset = ToOffset(number);
  if (end) {
    // With 2 to 3 selected, setting the end to 1 gives 1 to 1.
    field->SetSelection(std::min(field->selection_start(), offset), offset);
  } else {
    // With 1 to 2 selected in a long enough value, setting the start to 5 gives 5 to 5; setting it
    // to 0 leaves the end at 2.
    field->SetSelection(offset, std::max(offset, field->selection_end()));
  }
}

// Shared by the three delta getters, which differ only in the member pointer they pass.
void WheelNumber(Holder holder, Args* args, double DomWheelFields::*field) {
  DomEvent* event = DomScriptContext::UnwrapEvent(holder);
  if (!event) {
    args->ThrowTypeError("Illegal invocation: the receiver is not an Event.");
    return;
  }
  args->Return(event->wheel().*field);
}

}  // namespace

// The rows go on the prototype of Element, so every element has them whatever its tag. That is why
// each callback checks the receiver and the kind of element when it is called.
void InstallFocusAndFieldRows(v8::Isolate* isolate,
                              v8::Local<v8::FunctionTemplate> element) {
  BindingTemplateBuilder(isolate, "Element", element->PrototypeTemplate())
      .SetMethod(
          "focus",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (e)
              SetDocumentFocus(e->document(), e);
          })
      .SetMethod(
          "blur",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            // Without the comparison, calling blur() on one element would take the focus away from
            // another.
            if (e && e->document() && e->document()->focused_element() == e) {
              SetDocumentFocus(e->document(), nullptr);
            }
          })
      .SetProperty(
          "tabIndex",
          +[](Holder h, Args* a) {
            if (DomElement* e = ElementOf(h, a))
              a->Return(DomTabIndex(e));
          },
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            double number = 0;
            if (!e || !NextNumber(a, &number))
              return;
            // long conversion: wraps modulo 2^32, then taken signed.
            const int32_t index = static_cast<int32_t>(ToOffset(number));
            // Only the attribute is written, and the getter works from the element again. For -1,
            // ToOffset gives 4294967295, which the signed cast turns back into -1.
            e->SetAttribute("tabindex", std::to_string(index));
          })
      .SetProperty("value", &ValueGetter, &ValueSetter)
      .SetProperty(
          "selectionStart",
          +[](Holder h, Args* a) { SelectionGetter(h, a, false); },
          +[](Holder h, Args* a) { SelectionSetter(h, a, false); })
      .SetProperty(
          "selectionEnd",
          +[](Holder h, Args* a) { SelectionGetter(h, a, true); },
          +[](Holder h, Args* a) { SelectionSetter(h, a, true); })
      .SetProperty(
          "selectionDirection",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            DomTextField* field = DomTextField::From(e);
            // Null sets elements without a text field apart from a field whose selection runs
            // forward.
            if (!field) {
              a->SetReturnValue(v8::Null(a->isolate()));
              return;
            }
            a->Return(std::string(field->selection_backward() ? "backward"
                                                              : "forward"));
          })
      .SetMethod(
          "setSelectionRange",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            double start = 0, end = 0;
            // Both offsets are required and converted in argument order, before the element is
            // known to be a text field.
            if (!e || !NextNumber(a, &start) || !NextNumber(a, &end))
              return;
            std::string direction;
            // An omitted or undefined direction leaves the string empty. PeekNext looks without
            // consuming, so undefined is not converted to the text "undefined".
            if (a->Length() > 2 && !a->PeekNext()->IsUndefined() &&
                !a->GetNext(&direction)) {
              return;
            }
            DomTextField* field = DomTextField::From(e);
            if (!field) {
              a->ThrowError(
                  "InvalidStateError: The element does not support "
                  "selection.");
              return;
            }
            const uint32_t to = ToOffset(end);
            // The end wins when the two cross: (3, 1) selects 1 to 1. Any direction other than the
            // exact text "backward" counts as not backward.
            field->SetSelection(std::min(ToOffset(start), to), to,
                                direction == "backward");
          })
      .SetMethod(
          "select",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            // The length is in UTF-16 units, as selection offsets are. Elements without a text
            // field are passed over silently, unlike in setSelectionRange().
            if (DomTextField* field = DomTextField::From(e))
              field->SetSelection(0, uint32_t(field->Value().size()));
          })
      .Build();
}

void InstallElementFromPointRow(v8::Isolate* isolate,
                                v8::Local<v8::FunctionTemplate> document) {
  BindingTemplateBuilder(isolate, "Document", document->PrototypeTemplate())
      .SetMethod(
          "elementFromPoint",
          +[](Holder h, Args* a) {
            DomNode* node = DomScriptContext::Unwrap(h);
            // The receiver can be any node, so this check is what makes the cast to DomDocument
            // below valid.
            if (!node || !node->IsDocument()) {
              a->ThrowTypeError(
                  "Illegal invocation: the receiver is not a "
                  "Document.");
              return;
            }
            double x = 0, y = 0;
            if (!NextNumber(a, &x) || !NextNumber(a, &y))
              return;
            // Only finiteness matters, as the coordinates are not used afterwards: (-5, 1e6) is
            // accepted and answers like any other point.
            if (!std::isfinite(x) || !std::isfinite(y)) {
              a->ThrowTypeError("The provided double value is non-finite.");
              return;
            }
            // No layout: every point of the view shows the element
            // input goes to.
            ReturnNode(a, InputTargetElement(static_cast<DomDocument*>(node)));
          })
      .Build();
}

void InstallWheelEventRows(v8::Isolate* isolate,
                           v8::Local<v8::FunctionTemplate> wheel_event) {
  BindingTemplateBuilder(isolate, "WheelEvent",
                         wheel_event->PrototypeTemplate())
      .SetProperty(
          "deltaX",
          +[](Holder h, Args* a) {
            WheelNumber(h, a, &DomWheelFields::delta_x);
          })
      .SetProperty(
          "deltaY",
          +[](Holder h, Args* a) {
            WheelNumber(h, a, &DomWheelFields::delta_y);
          })
      .SetProperty(
          "deltaZ",
          +[](Holder h, Args* a) {
            WheelNumber(h, a, &DomWheelFields::delta_z);
          })
      .SetProperty(
          "deltaMode",
          +[](Holder h, Args* a) {
            // Has its own getter, with the same receiver check as WheelNumber.
            DomEvent* event = DomScriptContext::UnwrapEvent(h);
            if (!event) {
              a->ThrowTypeError(
                  "Illegal invocation: the receiver is not an Event.");
              return;
            }
            a->Return(event->wheel().delta_mode);
          })
      .Build();
  // Set on the function template rather than its prototype, so script reads them from the
  // constructor, as in WheelEvent.DOM_DELTA_PAGE. The values are those deltaMode is compared with.
  wheel_event->Set(isolate, "DOM_DELTA_PIXEL", v8::Integer::New(isolate, 0));
  wheel_event->Set(isolate, "DOM_DELTA_LINE", v8::Integer::New(isolate, 1));
  wheel_event->Set(isolate, "DOM_DELTA_PAGE", v8::Integer::New(isolate, 2));
}

}  // namespace engine
