// Elements: names, attributes and the id and class caches.
#include "engine/content/renderer/dom_element.h"

#include <algorithm>
#include <array>

#include "engine/base/string_util.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_resource_loads.h"
#include "engine/content/renderer/dom_spelling_markers.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {

namespace {

// Unlike isspace(), this leaves out the vertical tab and does not depend on the locale.
bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string> SplitDomTokens(std::string_view text) {
  std::vector<std::string> tokens;
  // Counted first, so that the list is allocated once.
  size_t count = 0;
  bool in_token = false;
  const char* end = text.data() + text.size();
  for (const char* c = text.data(); c != end; ++c) {
    bool space = IsHtmlSpace(*c);
    // Adds 1 at the first character of each token only: " a bc " counts 2. It must split as the
    // loop below does, or the reservation is off.
    count += !space && !in_token;
    in_token = !space;
  }
  tokens.reserve(count);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsHtmlSpace(text[i]))
      ++i;
    size_t start = i;
    while (i < text.size() && !IsHtmlSpace(text[i]))
      ++i;
    // After trailing spaces `start` is already at the end, so no empty token is added. Repeated
    // tokens are kept, in order.
    if (i > start)
      tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

// Names are compared exactly, so "BR" is not found; the caller passes lower case.
bool IsVoidHtmlElement(std::string_view local_name) {
  // clang-format off
  static constexpr std::array<std::string_view, 16> kVoid = {
      "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame",
      "hr", "img", "input", "keygen", "link", "meta", "param", "source"};
  // clang-format on
  return std::find(kVoid.begin(), kVoid.end(), local_name) != kVoid.end() ||
         local_name == "track" || local_name == "wbr";
}

DomElement::DomElement(DomDocument* document,
                       std::string local_name,
                       DomNamespace name_space)
    : DomNode(DomNodeType::kElement, document),
      local_name_(std::move(local_name)),
      name_space_(name_space) {}

DomElement::~DomElement() {
  // A shadow root script still holds outlives its host.
  if (shadow_root_)
    shadow_root_->shadow_host_ = nullptr;
}

// An HTML "div" gives "DIV", while elements of other namespaces keep their case. Only ASCII
// letters are changed.
std::string DomElement::TagName() const {
  if (!IsHtml())
    return local_name_;
  std::string upper(local_name_);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string DomElement::NormalizeName(std::string_view name) const {
  // On an HTML element "ID" and "id" are one attribute; elsewhere case is kept, so "viewBox" and
  // "viewbox" differ.
  return IsHtml() ? ToLowerASCII(name) : std::string(name);
}

// Null means the attribute is absent, which differs from an empty value. The pointer leads into
// attributes_, so it is good only until the attributes next change.
const std::string* DomElement::GetAttribute(std::string_view name) const {
  std::string normalized = NormalizeName(name);
  for (const DomAttribute& attribute : attributes_) {
    if (attribute.name == normalized)
      return &attribute.value;
  }
  return nullptr;
}

// static
bool DomElement::IsValidAttributeName(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned values they pass, so non-ASCII names are valid.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || IsHtmlSpace(c) || c == '/' || c == '>' ||
        c == '=' || c == '"' || c == '\'' || c == '<') {
      return false;
    }
  }
  return true;
}

DomStatus DomElement::SetAttribute(std::string_view name, std::string value) {
  if (!IsValidAttributeName(name)) {
    return DomStatus(
        DomExceptionCode::kInvalidCharacterError,
        "'" + std::string(name) + "' is not a valid attribute name.");
  }
  std::string normalized = NormalizeName(name);
  for (DomAttribute& attribute : attributes_) {
    if (attribute.name == normalized) {
      // Moved out before the new value goes in, because both calls below are given the old and the
      // new.
      std::string old_value = std::move(attribute.value);
      attribute.value = std::move(value);
      // Comes before the listeners, so that the id and class caches are already current when they
      // look. Setting the same value again goes through both calls too.
      AttributeChanged(attribute.name, &old_value, &attribute.value);
      NotifyAttributeListeners(attribute.name, &old_value, &attribute.value);
      return DomStatus::Ok();
    }
  }
  // Most elements script makes get a few attributes: room for two at the
  // first saves the regrowth at the second.
  if (attributes_.empty())
    attributes_.reserve(2);
  attributes_.push_back({std::move(normalized), std::move(value)});
  // The name and value are read back from the list because the local strings were moved into it.
  AttributeChanged(attributes_.back().name, nullptr, &attributes_.back().value);
  NotifyAttributeListeners(attributes_.back().name, nullptr,
                           &attributes_.back().value);
  return DomStatus::Ok();
}

bool DomElement::RemoveAttribute(std::string_view name) {
  std::string normalized = NormalizeName(name);
  auto it =
      std::find_if(attributes_.begin(), attributes_.end(),
                   [&](const DomAttribute& a) { return a.name == normalized; });
  if (it == attributes_.end())
    return false;
  // Kept past the erase, as the calls below still need its name and value, while anyone who looks
  // at the element finds the attribute gone.
  DomAttribute removed = std::move(*it);
  attributes_.erase(it);
  AttributeChanged(removed.name, &removed.value, nullptr);
  NotifyAttributeListeners(removed.name, &removed.value, nullptr);
  return true;
}

// Takes the name as it is, without the checks, lower-casing or search for a duplicate that
// SetAttribute() makes, and tells no listener. The caller must pass a normalized name not yet in
// the list; GetAttribute() would find only the first of two.
void DomElement::AppendParsedAttribute(std::string name, std::string value) {
  attributes_.push_back({std::move(name), std::move(value)});
  AttributeChanged(attributes_.back().name, nullptr, &attributes_.back().value);
}

bool DomElement::HasClass(std::string_view name) const {
  // Looks in the cached tokens, not the attribute text, and case matters.
  return std::find(class_names_.begin(), class_names_.end(), name) !=
         class_names_.end();
}

void DomElement::AttributeChanged(const std::string& name,
                                  const std::string* old_value,
                                  const std::string* new_value) {
  (void)old_value;
  if (name == "id") {
    // Copied before id_ is overwritten, since the document is told both. Removing the attribute
    // and setting it to "" both leave id_ empty. Elements that are out of the tree or in a shadow
    // tree update only their own id_.
    std::string old_id = id_;
    id_ = new_value ? *new_value : std::string();
    if (document() && IsConnected() && !IsInShadowTree())
      document()->IdChanged(this, old_id, id_);
  } else if (name == "class") {
    class_names_ =
        new_value ? SplitDomTokens(*new_value) : std::vector<std::string>();
  } else if (name == "style" && document() && IsConnected()) {
    document()->RootStyleMayHaveChanged(this);
  } else if ((name == "src" || name == "srcdoc") && document() &&
             IsConnected() && HasTagName("iframe")) {
    // The last argument is true when the attribute was removed rather than set.
    document()->FrameOwnerSourceChanged(this, name, new_value == nullptr);
  }
}

// Script's and the embedder's changes only: the parser's attributes come
// before the element is in any tree.
void DomElement::NotifyAttributeListeners(const std::string& name,
                                          const std::string* old_value,
                                          const std::string* new_value) {
  DomDocument* owner = document();
  if (!owner)
    return;
  const std::vector<DomMutationListener*>& listeners =
      owner->mutation_listeners();
  // Walked by index with the size read each round, so the loop holds no iterator that a listener
  // added during a call could invalidate.
  for (size_t i = 0; i < listeners.size(); ++i)
    listeners[i]->AttributeChanged(this, name, old_value, new_value);
}

void MarkParserMadeScript(DomElement* element) {
  if (element->IsHtml() && element->HasTagName("script")) {
    // CloneSelf() copies `started` but not `parser_made`, so a clone of such a script also counts
    // as started.
    element->script_state().started = true;
    element->script_state().parser_made = true;
  }
}

scoped_refptr<DomNode> DomElement::CloneSelf(DomDocument* document) const {
  // Copies this element alone, without children or shadow root. The names were normalized when
  // first stored, so they can be appended directly, which also fills the copy's id and class
  // caches without telling listeners.
  scoped_refptr<DomElement> copy(
      new DomElement(document, local_name_, name_space_));
  for (const DomAttribute& attribute : attributes_)
    copy->AppendParsedAttribute(attribute.name, attribute.value);
  // A copy of a script that ran does not run again.
  copy->script_state_.started = script_state_.started;
  return copy;
}

}  // namespace engine
