// DomInlineStyle: an element's `style` attribute read as a list of
// declarations (name, value, importance). No values are interpreted: there is
// no style engine, so getComputedStyle answers with this list too.
//
// A plain value; the element's attribute is the source of truth and script
// bindings re-read it on each access. Threading: any.
#ifndef ENGINE_CONTENT_RENDERER_DOM_INLINE_STYLE_H_
#define ENGINE_CONTENT_RENDERER_DOM_INLINE_STYLE_H_

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct DomStyleDeclaration {
  std::string name;  // Lower case; custom properties (--x) as written.
  std::string value;
  bool important = false;

  bool operator==(const DomStyleDeclaration& other) const {
    return name == other.name && value == other.value &&
           important == other.important;
  }
};

class DomInlineStyle {
 public:
  DomInlineStyle() = default;
  // Declarations that do not parse (no name, no colon, an empty value, an
  // unterminated string or bracket) are dropped, as are earlier duplicates.
  static DomInlineStyle Parse(std::string_view text);

  const std::vector<DomStyleDeclaration>& declarations() const {
    return declarations_;
  }
  // Empty when absent.
  std::string GetPropertyValue(std::string_view name) const;
  std::string GetPropertyPriority(std::string_view name) const;
  // An empty value removes the property. False (and no change) for a name or
  // value that would not parse back as one declaration.
  bool SetProperty(std::string_view name,
                   std::string_view value,
                   bool important = false);
  // Returns the removed value (empty if there was none).
  std::string RemoveProperty(std::string_view name);

  // "a: b; c: d !important;" — parses back to an equal list.
  std::string CssText() const;

  bool operator==(const DomInlineStyle& other) const {
    return declarations_ == other.declarations_;
  }

 private:
  std::vector<DomStyleDeclaration> declarations_;
};

// "backgroundColor" -> "background-color", "cssFloat" -> "float",
// "webkitTransform" -> "-webkit-transform"; empty when `camel` holds other
// than ASCII letters.
std::string CssPropertyFromCamelCase(std::string_view camel);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_INLINE_STYLE_H_
