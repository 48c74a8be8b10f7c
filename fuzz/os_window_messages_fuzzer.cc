// Fuzzes the window table with sequences of messages and operations (message
// number and parameters, show commands, positions, owners, enabling,
// destruction, user drags) sent to windows with a subclass chain, and checks
// the table's invariants after each step: no window both child and
// top-level, owner chains acyclic and owned windows in front of their
// owners, bounds within the table's limits, the active and focus windows
// alive. Messages whose lParam is a pointer get a record of the right type
// built from the input, as a program's caller would pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"

namespace {

using namespace engine;

// Hands out the input from front to back. Past the end it yields zeros instead of failing, so an
// operation cut short by the end of the input still runs, with zeros for its remaining arguments.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return offset_ >= size_; }
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t Long() { return Word() | (static_cast<uint32_t>(Word()) << 16); }
  uint64_t Quad() { return Long() | (static_cast<uint64_t>(Long()) << 32); }
  // A signed word times 4, so -131072 to 131068; the word 0xFFFF gives -4. Widths and heights are
  // read this way too, so they can be negative.
  int32_t Coordinate() { return static_cast<int16_t>(Word()) * 4; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Reactions in progress, not reactions so far: ReactingSubclass adds one before its operation and
// takes it off afterwards, so nothing carries over to the next input.
int g_reactions = 0;

// Passes everything on; on a few private messages it changes the table from
// inside a send, as real procedures do.
OsLResult ReactingSubclass(OsWindowHandle window,
                           uint32_t message,
                           OsWParam wparam,
                           OsLParam lparam,
                           uintptr_t id,
                           uintptr_t reference_data) {
  OsWindowTable* table = OsWindowTable::Get();
  // With eight reactions nested, a private message is only passed on, which bounds the recursion
  // when an operation leads to further private messages. The handle in wparam comes from the input
  // and may name no window, or this one.
  if (g_reactions < 8 && message >= WM_USER && message < WM_USER + 4) {
    ++g_reactions;
    auto other = static_cast<OsWindowHandle>(wparam);
    switch (message - WM_USER) {
      case 0:
        table->Destroy(other);
        break;
      case 1:
        table->SetOwner(window, other);
        break;
      case 2:
        table->Show(other, static_cast<int>(lparam & 0xF));
        break;
      case 3:
        // The id limits the removal to the entry now running; the same procedure registered under
        // another id stays in the chain.
        table->RemoveSubclass(window, &ReactingSubclass, id);
        break;
    }
    --g_reactions;
  }
  // Returning 0 here is how a Windows procedure refuses creation. Reference data 7 comes only from
  // operation 13, since new windows get 0.
  if (message == WM_NCCREATE && reference_data == 7)
    return 0;
  // By now the reaction may have destroyed this window or removed this entry, so the table has to
  // cope with a chain that changed during the send.
  return table->DefSubclassProcedure(window, message, wparam, lparam);
}

void CheckInvariants(const OsWindowTable& table) {
  std::vector<OsWindowHandle> z_order = table.ZOrder();
  std::set<OsWindowHandle> top_level(z_order.begin(), z_order.end());
  CHECK_EQ(top_level.size(), z_order.size()) << "a window twice in z-order";
  std::vector<OsWindowInfo> windows = table.Snapshot();
  for (const OsWindowInfo& info : windows) {
    CHECK(table.IsWindow(info.handle));
    bool in_z_order = top_level.count(info.handle) != 0;
    CHECK(!(info.parent && in_z_order)) << "a window both child and top-level";
    if (info.parent) {
      std::vector<OsWindowHandle> siblings = table.GetChildren(info.parent);
      CHECK(std::find(siblings.begin(), siblings.end(), info.handle) !=
            siblings.end());
    } else {
      CHECK(in_z_order || info.message_only);
    }
    // Owner chains end.
    OsWindowHandle owner = info.owner;
    // Without a cycle a chain has fewer owners than there are windows. Two windows owning each
    // other pass at steps 0, 1 and 2 and fail at 3, where an unbounded walk would hang.
    for (size_t steps = 0; owner; ++steps) {
      CHECK_LE(steps, windows.size()) << "an owner cycle";
      CHECK(table.IsWindow(owner));
      owner = table.GetOwner(owner);
    }
    if (info.owner) {
      auto owned_at = std::find(z_order.begin(), z_order.end(), info.handle);
      auto owner_at = std::find(z_order.begin(), z_order.end(), info.owner);
      // The z-order runs front to back, so the owned window needs the smaller index. One missing
      // from the list gives end() and fails; a missing owner passes as long as the owned window is
      // listed.
      CHECK(owned_at < owner_at) << "an owned window behind its owner";
    }
    for (const Rect& rect : {info.bounds, info.client_bounds}) {
      CHECK_LE(std::abs(rect.x()), 1000000);
      CHECK_LE(std::abs(rect.y()), 1000000);
      CHECK_GE(rect.width(), 0);
      CHECK_LE(rect.width(), 1000000);
      CHECK_GE(rect.height(), 0);
      CHECK_LE(rect.height(), 1000000);
    }
  }
  CHECK(!table.GetActive() || table.IsWindow(table.GetActive()));
  CHECK(!table.GetFocus() || table.IsWindow(table.GetFocus()));
}

// Builds all the records before looking at the message, so a send takes 47 input bytes, or 48 with
// a second message byte, whichever message it is. The records live on this stack frame and are
// valid only until Send returns.
void SendFuzzedMessage(OsWindowTable& table,
                       OsWindowHandle window,
                       Reader& reader) {
  uint32_t message = reader.Word();
  if (reader.Byte() & 1)
    message = reader.Byte() % 0x0240;  // the messages the table knows
  OsWParam wparam = reader.Quad();
  OsLParam lparam = static_cast<OsLParam>(reader.Quad());
  OsMinMaxInfo info{};
  OsWindowPos pos{window,
                  0,
                  reader.Coordinate(),
                  reader.Coordinate(),
                  reader.Coordinate(),
                  reader.Coordinate(),
                  reader.Long()};
  OsNcCalcSizeParams calc{};
  OsRect rect{reader.Coordinate(), reader.Coordinate(), reader.Coordinate(),
              reader.Coordinate()};
  OsStyleStruct style{reader.Long(), reader.Long()};
  OsCreateStruct create{};
  char16_t text[8] = {u'I', u'm', u'm', 0};
  char16_t buffer[64];
  // A message without a case keeps the raw number from the input as its lparam. If the table
  // starts reading a pointer from another message, that message needs a case here.
  switch (message) {
    case WM_GETMINMAXINFO:
      lparam = reinterpret_cast<OsLParam>(&info);
      break;
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
      lparam = reinterpret_cast<OsLParam>(&pos);
      break;
    case WM_NCCALCSIZE:
      calc.rects[0] = rect;
      calc.position = &pos;
      // The message has two forms: a nonzero wparam means the full parameters, zero a single
      // rectangle.
      lparam = wparam ? reinterpret_cast<OsLParam>(&calc)
                      : reinterpret_cast<OsLParam>(&rect);
      break;
    case WM_SIZING:
    case WM_MOVING:
    case WM_DPICHANGED:
      lparam = reinterpret_cast<OsLParam>(&rect);
      break;
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
      lparam = reinterpret_cast<OsLParam>(&style);
      break;
    case WM_CREATE:
    case WM_NCCREATE:
      lparam = reinterpret_cast<OsLParam>(&create);
      break;
    case WM_SETTEXT:
    case WM_SETTINGCHANGE:
      // An even wparam sends a null text.
      lparam = (wparam & 1) ? reinterpret_cast<OsLParam>(text) : 0;
      break;
    case WM_GETTEXT:
      // Leaves 0 to 64, the capacity of the buffer in characters: 64 stays 64, 65 becomes 0.
      wparam %= 65;
      lparam = reinterpret_cast<OsLParam>(buffer);
      break;
  }
  table.Send(window, message, wparam, lparam);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetMinLogLevel(LOG_FATAL);  // every refusal is logged
    return true;
  }();
  (void)quiet;
  OsWindowTable table;
  // Holds a pointer to the table, so it is declared after it and destroyed first.
  OsUserActions actions(&table);
  OsWindowClass window_class;
  window_class.name = "FuzzWindow";
  window_class.style = CS_DBLCLKS;
  table.RegisterClass(window_class);

  std::vector<OsWindowHandle> windows;
  auto create = [&](uint32_t style, OsWindowHandle parent,
                    OsWindowHandle owner) {
    OsCreateParams params;
    params.class_name = "FuzzWindow";
    params.style = style;
    params.parent = parent;
    params.owner = owner;
    params.bounds = Rect(50, 50, 400, 300);
    OsWindowHandle handle = table.Create(params);
    if (handle) {
      windows.push_back(handle);
      // Two ids make two chain entries of one procedure. They are added after Create, so the
      // window's own creation messages do not pass through them.
      table.SetSubclass(handle, &ReactingSubclass, 1, 0);
      table.SetSubclass(handle, &ReactingSubclass, 2, 0);
    }
  };
  // The later calls use windows[0], so this window has to come first. Together the four cover a
  // top-level window, a child, an owned popup and a message-only window.
  create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0);
  create(WS_CHILD | WS_VISIBLE, windows[0], 0);
  create(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 0, windows[0]);
  create(0, HWND_MESSAGE, 0);

  Reader reader(data, size);
  for (int step = 0; step < 64 && !reader.empty(); ++step) {
    uint8_t op = reader.Byte();
    // Once no window is left, the operations run on handle 0 and no bytes are spent on choosing.
    OsWindowHandle window =
        windows.empty() ? 0 : windows[reader.Byte() % windows.size()];
    OsWindowHandle other =
        windows.empty() ? 0 : windows[reader.Byte() % windows.size()];
    switch (op % 14) {
      case 0:
      case 1:
      case 2:
        SendFuzzedMessage(table, window, reader);
        break;
      case 3:
        table.Show(window, reader.Byte() % 13);
        break;
      case 4: {
        Rect bounds(reader.Coordinate(), reader.Coordinate(),
                    reader.Coordinate(), reader.Coordinate());
        OsWindowHandle after_choices[] = {HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
                                          HWND_NOTOPMOST, other};
        table.SetPosition(window, after_choices[reader.Byte() % 5], bounds,
                          reader.Word());
        break;
      }
      case 5:
        // Both picks may be the same window, or the owner may already be owned by this one, which
        // is how cycles are attempted.
        table.SetOwner(window, other);
        break;
      case 6:
        table.Enable(window, reader.Byte() & 1);
        break;
      case 7:
        table.Activate(window);
        table.SetFocus(other);
        break;
      case 8:
        table.Destroy(window);
        break;
      case 9:
        table.SetStyle(window, reader.Long());
        table.SetExtendedStyle(window, reader.Long());
        break;
      case 10:
        actions.DragTitleBar(window,
                             {Point(reader.Coordinate(), reader.Coordinate())});
        // Covers the eight sizing borders and corners, HTLEFT to HTBOTTOMRIGHT.
        actions.ResizeBorder(window, HTLEFT + reader.Byte() % 8,
                             {Point(reader.Coordinate(), reader.Coordinate())});
        break;
      case 11: {
        uint8_t kind = reader.Byte();
        OsWindowHandle parent = other;
        // Bit 0 asks for a child, bit 1 for an owner: 0 gives a plain top-level window, 2 an owned
        // one, and 3 a child with the same window as parent and owner.
        create(kind & 1 ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW,
               kind & 1 ? parent : 0, kind & 2 ? parent : 0);
        break;
      }
      case 12: {
        OsMonitor monitor;
        // Steps stay below 64, so ids run from 100 to 163 without repeating within an input.
        monitor.id = 100 + step;
        monitor.bounds = Rect(reader.Coordinate(), reader.Coordinate(),
                              reader.Coordinate(), reader.Coordinate());
        monitor.work_area = monitor.bounds;
        OsMonitorHandle added = table.displays().AddMonitor(monitor);
        if (reader.Byte() & 1)
          table.displays().RemoveMonitor(added ? added : 1);
        break;
      }
      case 13:
        table.SetSubclass(window, &ReactingSubclass, reader.Byte() % 4,
                          reader.Byte() % 8);
        break;
    }
    // One step can end several windows, also through a reaction inside a send, so the whole list
    // is filtered, not just the window picked.
    std::erase_if(windows,
                  [&](OsWindowHandle h) { return !table.IsWindow(h); });
    CheckInvariants(table);
  }
  return 0;
}
