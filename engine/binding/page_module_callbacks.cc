// The slot of the page contexts' module callbacks.
#include "engine/binding/page_module_callbacks.h"

#include "engine/base/process_wide.h"

namespace engine {
namespace {

HookSlot<const PageModuleCallbacks> g_page_module_callbacks;

}  // namespace

void SetPageModuleCallbacks(const PageModuleCallbacks* callbacks) {
  g_page_module_callbacks.Install(callbacks);
}

const PageModuleCallbacks* GetPageModuleCallbacks() {
  return g_page_module_callbacks.Get();
}

}  // namespace engine
