// DomSelectorList: the selectors pages use to find elements: type, `*`,
// `#id`, `.class`, `[a]`, `[a=v]`, `[a~=v]`, `[a^=v]`, `[a$=v]`, `[a*=v]`,
// compounds of those, descendant and child combinators, and comma lists.
// Anything else is a SyntaxError, never a crash.
//
// A parsed list is a plain value; matching reads the tree and never changes
// it. Threading: any, on one thread at a time.
#ifndef ENGINE_CONTENT_RENDERER_DOM_SELECTOR_H_
#define ENGINE_CONTENT_RENDERER_DOM_SELECTOR_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/renderer/dom_exception.h"

namespace engine {

class DomElement;
class DomNode;

struct DomSimpleSelector {
  enum class Kind { kUniversal, kType, kId, kClass, kAttribute };
  enum class Match { kExists, kEquals, kToken, kPrefix, kSuffix, kContains };

  Kind kind = Kind::kUniversal;
  // The type, id, class or attribute name as written (escapes resolved).
  std::string name;
  Match match = Match::kExists;
  std::string value;

  bool operator==(const DomSimpleSelector& other) const {
    return kind == other.kind && name == other.name && match == other.match &&
           value == other.value;
  }
};

struct DomCompoundSelector {
  // How this compound relates to the one before it (unused on the first).
  enum class Combinator { kDescendant, kChild };

  Combinator combinator = Combinator::kDescendant;
  std::vector<DomSimpleSelector> parts;

  bool operator==(const DomCompoundSelector& other) const {
    return combinator == other.combinator && parts == other.parts;
  }
};

class DomSelectorList {
 public:
  // The list, or a SyntaxError naming the selector in `status`.
  static std::optional<DomSelectorList> Parse(std::string_view text,
                                              DomStatus* status = nullptr);

  // True when any selector of the list matches `element`.
  bool Matches(const DomElement* element) const;

  // Text that parses back to an equal list.
  std::string ToString() const;

  bool operator==(const DomSelectorList& other) const {
    return selectors_ == other.selectors_;
  }

 private:
  // Each selector: its compounds from left to right.
  std::vector<std::vector<DomCompoundSelector>> selectors_;
};

// The first element under `root` (not `root` itself) in tree order that
// matches; null if none.
DomElement* QuerySelectorFirst(const DomNode* root,
                               const DomSelectorList& selectors);
// Every element under `root` that matches, in tree order.
std::vector<DomElement*> QuerySelectorAll(const DomNode* root,
                                          const DomSelectorList& selectors);
// `element` or its nearest ancestor that matches; null if none.
DomElement* ClosestMatching(DomElement* element,
                            const DomSelectorList& selectors);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_SELECTOR_H_
