// DomElement: the one element class of the document model. Attributes are
// kept in source order; the id and the class list are cached from them.
//
// Ownership and threading as DomNode.
#ifndef ENGINE_CONTENT_RENDERER_DOM_ELEMENT_H_
#define ENGINE_CONTENT_RENDERER_DOM_ELEMENT_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/renderer/dom_node.h"

namespace engine {

// The namespaces the parser can put an element in.
class DomTextField;
struct DomFormControlState;
struct DomResourceState;
struct DomSpellingState;

enum class DomNamespace { kHtml, kSvg, kMathMl };

struct DomAttribute {
  std::string name;
  std::string value;
};

class DomElement : public DomNode {
 public:
  // `local_name` lower case for HTML elements, as given otherwise.
  DomElement(DomDocument* document,
             std::string local_name,
             DomNamespace name_space = DomNamespace::kHtml);

  const std::string& local_name() const { return local_name_; }
  DomNamespace name_space() const { return name_space_; }
  bool IsHtml() const { return name_space_ == DomNamespace::kHtml; }
  // Element.tagName: upper case for HTML elements.
  std::string TagName() const;
  // True for an HTML element named `name` (lower case).
  bool HasTagName(std::string_view name) const {
    return IsHtml() && local_name_ == name;
  }

  const std::vector<DomAttribute>& attributes() const { return attributes_; }
  // Names compare in lower case for HTML elements.
  const std::string* GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const {
    return GetAttribute(name) != nullptr;
  }
  // InvalidCharacterError for names that are empty or hold whitespace, '/',
  // '>', '=', quotes or control characters.
  DomStatus SetAttribute(std::string_view name, std::string value);
  // Removes if present; true when something was removed.
  bool RemoveAttribute(std::string_view name);
  // Appends without checks: for the parser, which gives unique names.
  void AppendParsedAttribute(std::string name, std::string value);

  const std::string& id() const { return id_; }
  const std::vector<std::string>& class_names() const { return class_names_; }
  bool HasClass(std::string_view name) const;

  static bool IsValidAttributeName(std::string_view name);

  // The custom-element definition this element was made or upgraded by
  // (0: none yet, or not a custom element; -1: its constructor failed);
  // kept by CustomElementRegistry.
  int custom_definition_id() const { return custom_definition_id_; }
  void set_custom_definition_id(int id) { custom_definition_id_ = id; }

  // The element's shadow root (dom_shadow_root.h), open or closed; null
  // until attachShadow.
  DomNode* shadow_root() const { return shadow_root_.get(); }
  bool shadow_root_is_closed() const { return shadow_root_closed_; }
  void set_shadow_root(scoped_refptr<DomNode> root, bool closed) {
    shadow_root_ = std::move(root);
    shadow_root_closed_ = closed;
  }

  // The editing state of a text field; made and read by DomTextField.
  std::unique_ptr<DomTextField>& text_field_state() { return text_field_; }
  // Checkedness and selectedness a form control keeps (dom_forms.h).
  std::unique_ptr<DomFormControlState>& form_control_state() {
    return form_control_;
  }
  // An <img>'s image or a <link>'s style sheet (dom_resource_loads.h);
  // null until it first loads.
  std::unique_ptr<DomResourceState>& resource_state() { return resource_; }
  // The spelling markers of an editable field (dom_spelling_markers.h); null
  // until its text was first edited.
  std::unique_ptr<DomSpellingState>& spelling_state() { return spelling_; }

  // A <script>'s run state (dom_inserted_scripts.h): started once it was
  // taken to run (a parser's scripts from the start: the parser runs them or
  // nothing does); parser_made for a parser's; async_cleared once script set
  // `async` to false.
  struct ScriptState {
    bool started = false;
    bool parser_made = false;
    bool async_cleared = false;
  };
  ScriptState& script_state() { return script_state_; }

 private:
  ~DomElement() override;
  scoped_refptr<DomNode> CloneSelf(DomDocument* document) const override;
  std::string NormalizeName(std::string_view name) const;
  void AttributeChanged(const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value);
  void NotifyAttributeListeners(const std::string& name,
                                const std::string* old_value,
                                const std::string* new_value);

  const std::string local_name_;
  const DomNamespace name_space_;
  std::vector<DomAttribute> attributes_;
  std::string id_;
  std::vector<std::string> class_names_;
  std::unique_ptr<DomTextField> text_field_;
  int custom_definition_id_ = 0;
  scoped_refptr<DomNode> shadow_root_;
  bool shadow_root_closed_ = false;
  std::unique_ptr<DomFormControlState> form_control_;
  std::unique_ptr<DomResourceState> resource_;
  std::unique_ptr<DomSpellingState> spelling_;
  ScriptState script_state_;
};

// Splits on ASCII whitespace (class lists, ~= matching).
std::vector<std::string> SplitDomTokens(std::string_view text);

// A parser made `element`: when it is a <script>, only a document's parser
// runs it (inserting it elsewhere, as innerHTML does, runs nothing).
void MarkParserMadeScript(DomElement* element);

// Elements with no end tag and no children in the HTML syntax.
bool IsVoidHtmlElement(std::string_view local_name);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_ELEMENT_H_
