// Reading and driving the headless desktop for tests.
#include "engine/os/os_test_api.h"

#include <cstdio>

#include "engine/base/utf_string_conversions.h"
#include "engine/os/os_message_names.h"
#include "engine/os/os_registry.h"

namespace engine {
namespace {

// Turns the state of the window table and the registry into text and lists that tests can compare,
// and passes log and failure requests on to the table. It keeps no copies: each call reads the
// table or registry as it is at that moment. Handles and styles go through one hex form, upper
// case without padding, whose longest result, "0x" and eight digits, fits the buffer.
std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%X", value);
  return buffer;
}

}  // namespace

OsTestApi::OsTestApi(OsWindowTable* table, OsRegistry* registry)
    : table_(table), registry_(registry), user_actions_(table), input_(table) {}

std::vector<OsWindowInfo> OsTestApi::Windows() const {
  return table_->Snapshot();
}

// Tests compare this text exactly, so a change in field order or spacing breaks them. Title,
// disabled, message-only, active and focused appear only when they apply.
std::string OsTestApi::DescribeWindows() const {
  std::string text;
  for (const OsWindowInfo& info : table_->Snapshot()) {
    text += Hex(info.handle) + " " + info.class_name;
    if (!info.title.empty())
      text += " \"" + UTF16ToUTF8(info.title) + "\"";
    text += " style=" + Hex(info.style) + " ex=" + Hex(info.ex_style) +
            " bounds=" + info.bounds.ToString();
    text += info.visible ? " shown" : " hidden";
    // Minimized is tested first, so a window with both flags set reads as minimized.
    text += info.minimized   ? " minimized"
            : info.maximized ? " maximized"
                             : " normal";
    if (!info.enabled)
      text += " disabled";
    if (info.message_only)
      text += " message-only";
    text += " owner=" + Hex(info.owner) + " parent=" + Hex(info.parent) +
            " z=" + std::to_string(info.z_order);
    if (info.active)
      text += " active";
    if (info.focused)
      text += " focused";
    text += "\n";
  }
  return text;
}

void OsTestApi::StartMessageLog() {
  // Switching off first makes a second start begin with an empty log too.
  table_->SetMessageLogEnabled(false);
  table_->SetMessageLogEnabled(true);
}

std::vector<OsLoggedMessage> OsTestApi::TakeMessageLog() {
  return table_->TakeMessageLog();
}

std::vector<std::string> OsTestApi::TakeMessageSequence(OsWindowHandle window) {
  // This takes the entire log and then picks out one window, so entries of other windows are gone
  // for later calls.
  return OsMessageSequence(table_->TakeMessageLog(), window);
}

void OsTestApi::InjectFailure(OsFailingCall call, int times) {
  table_->failures().Fail(call, times);
}

void OsTestApi::ClearFailures() {
  table_->failures().Clear();
}

std::string OsTestApi::RegistryJson() const {
  // The registry is optional; without one the text is empty.
  return registry_ ? registry_->ToJson() : std::string();
}

}  // namespace engine
