// The window table: records, the procedure chain, and the message sequences
// of creation, destruction, positioning, show commands and activation.
#include "engine/os/os_window_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/process_wide.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"

namespace engine {
namespace {

// Models a desktop's windows in memory: a handle maps to a record, and Send runs a message
// synchronously through the window's subclasses, its own procedure and DefaultProcedure. Show,
// SetPlacement and the size/move loop pass geometry and visibility to SetPositionInternal, which
// consults the window by message, writes the record and then sends WM_WINDOWPOSCHANGED, from which
// DefaultProcedure derives WM_MOVE and WM_SIZE. Stacking is held in front-first handle lists,
// while active_, focus_ and capture_ each name at most one window. A handler may destroy windows
// during a Send, so a Window pointer must be looked up again by handle afterwards.
RegisteredInstance<OsWindowTable> g_table;

// Coordinates and sizes beyond these are clamped: far outside any desktop,
// well inside int arithmetic.
constexpr int kCoordinateLimit = 1000000;
// Length along an edge that counts as the corner for a resize.
constexpr int kResizeCornerSize = 16;

// Takes 64 bits so callers can add or subtract before narrowing: 3,000,000,000 becomes 1,000,000,
// while -5 passes through unchanged.
int ClampCoordinate(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

// A negative length becomes 0, so a rectangle whose right edge lies left of its left edge turns
// into an empty one rather than a negative size.
int ClampLength(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, kCoordinateLimit));
}

// Position and size are limited separately, so a right or bottom edge can reach 2,000,000, which
// still fits an int.
Rect ClampRect(const Rect& rect) {
  return Rect(ClampCoordinate(rect.x()), ClampCoordinate(rect.y()),
              ClampLength(rect.width()), ClampLength(rect.height()));
}

// Turns edges into origin and size: {100, 50, 300, 200} becomes 200 by 150 at (100, 50). The
// subtraction is done in 64 bits because edges near opposite ends of the int range would overflow
// it.
Rect FromOsRect(const OsRect& rect) {
  return ClampRect(Rect(ClampCoordinate(rect.left), ClampCoordinate(rect.top),
                        ClampLength(int64_t{rect.right} - rect.left),
                        ClampLength(int64_t{rect.bottom} - rect.top)));
}

// The right and bottom edges are exclusive, so FromOsRect gives the same rectangle back as long as
// it lies within the clamping limits.
OsRect ToOsRect(const Rect& rect) {
  return OsRect{rect.x(), rect.y(), rect.right(), rect.bottom()};
}

// Folds only the ASCII letters A to Z, so other bytes must match exactly and the locale has no
// influence. The size test comes first, which also keeps b[i] in range inside the loop.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x =
        a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y =
        b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y)
      return false;
  }
  return true;
}

// clang-format off
// The standard colour scheme, as 0x00BBGGRR.
constexpr std::pair<int, uint32_t> kDefaultColors[] = {
    {COLOR_SCROLLBAR, 0xC8C8C8},       {COLOR_BACKGROUND, 0x000000},
    {COLOR_ACTIVECAPTION, 0xD1B499},   {COLOR_INACTIVECAPTION, 0xDBCDBF},
    {COLOR_MENU, 0xF0F0F0},            {COLOR_WINDOW, 0xFFFFFF},
    {COLOR_WINDOWFRAME, 0x646464},     {COLOR_MENUTEXT, 0x000000},
    {COLOR_WINDOWTEXT, 0x000000},      {COLOR_CAPTIONTEXT, 0x000000},
    {COLOR_ACTIVEBORDER, 0xB4B4B4},    {COLOR_INACTIVEBORDER, 0xFCF7F4},
    {COLOR_APPWORKSPACE, 0xABABAB},    {COLOR_HIGHLIGHT, 0xD77800},
    {COLOR_HIGHLIGHTTEXT, 0xFFFFFF},   {COLOR_BTNFACE, 0xF0F0F0},
    {COLOR_BTNSHADOW, 0xA0A0A0},       {COLOR_GRAYTEXT, 0x6D6D6D},
    {COLOR_BTNTEXT, 0x000000},         {COLOR_INACTIVECAPTIONTEXT, 0x000000},
    {COLOR_BTNHIGHLIGHT, 0xFFFFFF},    {COLOR_3DDKSHADOW, 0x696969},
    {COLOR_3DLIGHT, 0xE3E3E3},         {COLOR_INFOTEXT, 0x000000},
    {COLOR_INFOBK, 0xE1FFFF},          {COLOR_HOTLIGHT, 0xCC6600},
    {COLOR_GRADIENTACTIVECAPTION, 0xEAD1B9},
    {COLOR_GRADIENTINACTIVECAPTION, 0xF2E4D7},
    {COLOR_MENUHILIGHT, 0xFF9933},     {COLOR_MENUBAR, 0xF0F0F0},
};

// Metrics at 96 pixels per inch that do not follow from the displays.
constexpr std::pair<int, int> kDefaultMetrics[] = {
    {SM_CXVSCROLL, 17},     {SM_CYHSCROLL, 17},    {SM_CYCAPTION, 23},
    {SM_CXBORDER, 1},       {SM_CYBORDER, 1},      {SM_CXFIXEDFRAME, 3},
    {SM_CYFIXEDFRAME, 3},   {SM_CXICON, 32},       {SM_CYICON, 32},
    {SM_CXCURSOR, 32},      {SM_CYCURSOR, 32},     {SM_CYMENU, 20},
    {SM_SWAPBUTTON, 0},     {SM_CXMIN, 136},       {SM_CYMIN, 39},
    {SM_CXSIZE, 36},        {SM_CYSIZE, 22},       {SM_CXSIZEFRAME, 4},
    {SM_CYSIZEFRAME, 4},    {SM_CXMINTRACK, 136},  {SM_CYMINTRACK, 39},
    {SM_CXDOUBLECLK, 4},    {SM_CYDOUBLECLK, 4},   {SM_CMOUSEBUTTONS, 3},
    {SM_CXSMICON, 16},      {SM_CYSMICON, 16},     {SM_CYSMCAPTION, 23},
    {SM_CXMINIMIZED, 160},  {SM_CYMINIMIZED, 28},  {SM_CXDRAG, 4},
    {SM_CYDRAG, 4},         {SM_MOUSEWHEELPRESENT, 1},
    {SM_TABLETPC, 0},       {SM_CXPADDEDBORDER, 4},
    {SM_REMOTESESSION, 0},  {SM_CONVERTIBLESLATEMODE, 1},
};
// clang-format on

}  // namespace

// One registered class. Windows keep a raw pointer to this record, so it must outlive them:
// UnregisterClass refuses while window_count is above zero, and holding the record by unique_ptr
// keeps its address fixed when classes_ grows.
struct OsWindowTable::ClassRecord {
  OsWindowClass window_class;
  OsAtom atom = 0;
  // Raised by Create once a window's record is in the table and lowered by SendNcDestroy just
  // before the record is erased.
  int window_count = 0;
};

// One installed subclass, identified by procedure and id together. It is shared between the
// window's list and the frames of sends in progress, so removing it cannot free it while it is
// running.
struct Subclass {
  OsSubclassProcedure procedure = nullptr;
  uintptr_t id = 0;
  // Handed to the procedure on each call. SetSubclass with the same procedure and id replaces it
  // in place, without changing the order of the chain.
  uintptr_t reference_data = 0;
  // Set by RemoveSubclass so that frames holding an earlier copy of the chain pass over this
  // entry.
  bool removed = false;
};

// The state of one window. Rectangles are held in screen coordinates even for children; ToScreen
// and ToParentClient convert where parent-relative values come in or go out.
struct OsWindowTable::Window {
  // WM_SETICON's icon handles: ICON_SMALL, ICON_BIG. Not owned.
  OsLParam icons[2] = {0, 0};
  OsWindowHandle handle = 0;
  // Borrowed from classes_; the class's window_count keeps it from being unregistered.
  ClassRecord* window_class = nullptr;
  std::u16string title;
  // Also the store for visibility and the enabled state: visible() and enabled() read WS_VISIBLE
  // and WS_DISABLED from here, and SetShowState mirrors the two state flags below into it.
  uint32_t style = 0;
  uint32_t ex_style = 0;
  // Nonzero for child windows only; top-level and message-only windows both have 0, which is why
  // top_level() tests message_only as well.
  OsWindowHandle parent = 0;
  bool message_only = false;
  // For top-level windows only. Create and SetOwner store the root of the window they are given,
  // so it does not name a child control.
  OsWindowHandle owner = 0;
  Rect bounds;         // screen
  // Taken from the answer to WM_NCCALCSIZE. Its origin is the zero point for the positions of the
  // children.
  Rect client;         // screen
  // Follows bounds while the window is neither minimised nor maximised and is left alone
  // otherwise, so that Show has a rectangle to restore.
  Rect normal_bounds;  // screen; the restored bounds
  bool minimized = false;
  bool maximized = false;
  // Set when a maximised window is minimised, or by a placement flag, so that SW_RESTORE brings it
  // back maximised instead of normal.
  bool restore_to_maximized = false;
  // Marks windows that ShowOwnedWindows hid, so that restoring the owner does not reveal a window
  // that was already hidden for its own reasons.
  bool hidden_by_owner = false;
  // Stops a second destruction started from a handler of the first, and keeps ActivateNextAfter
  // from choosing a window that is going away.
  bool destroying = false;
  std::vector<OsWindowHandle> children;  // front first
  // Copied from the class at creation, so SetProcedure affects this window alone. When empty,
  // DefaultProcedure runs directly.
  OsWindowProcedure procedure;
  std::vector<std::shared_ptr<Subclass>> subclasses;  // installation order
  uintptr_t user_data = 0;
  std::map<std::string, uintptr_t> properties;
  // Both limits act through DefaultProcedure's answer to WM_GETMINMAXINFO; a procedure that
  // answers that message without calling the default bypasses them.
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  // Empty until an alpha is set, and emptied again when the window loses WS_EX_LAYERED.
  std::optional<uint8_t> alpha;
  uint32_t display_affinity = WDA_NONE;
  std::map<uint32_t, uint32_t> system_menu;  // command -> MF_* state
  // The two positions are stored by SetPlacement and returned by GetPlacement; the layout of
  // minimised and maximised windows does not read them.
  OsPoint min_position{-1, -1};
  OsPoint max_position{-1, -1};

  // The window's own bit only. OsWindowTable::IsVisible also requires the ancestors to be visible.
  bool visible() const { return (style & WS_VISIBLE) != 0; }
  bool enabled() const { return (style & WS_DISABLED) == 0; }
  bool top_level() const { return !message_only && parent == 0; }
};

// One send in progress: the subclasses still to run, last installed first.
struct OsWindowTable::DispatchFrame {
  // DefSubclassProcedure uses the frame only for calls that name this window.
  OsWindowHandle window = 0;
  std::vector<std::shared_ptr<Subclass>> chain;
  // Index of the next entry to run. It advances before the call, so a subclass that passes the
  // message on continues behind itself.
  size_t next = 0;
};

// One installed hook, shared between hooks_ and the passes in progress for the same reason as
// Subclass; removed tells a running pass to skip it.
struct OsWindowTable::HookRecord {
  OsHookHandle handle = 0;
  int kind = 0;
  OsHookProcedure procedure;
  bool removed = false;
};

// One pass over the hooks of a kind, newest first. CallNextHook moves next forward each time a
// hook passes the event on.
struct OsWindowTable::HookFrame {
  std::vector<std::shared_ptr<HookRecord>> chain;
  size_t next = 0;
};

// static
OsWindowTable* OsWindowTable::Get() {
  return g_table.GetIfExists();
}

OsWindowTable::OsWindowTable() : created_(TimeTicks::Now()) {
  g_table.Register(this, "OsWindowTable");
  // These entries also fix which indices exist: SetSystemColors refuses one that is not already in
  // colors_.
  for (const auto& [index, value] : kDefaultColors)
    colors_[index] = value;
  for (const auto& [index, value] : kDefaultMetrics)
    metrics_[index] = value;
  // Records the scales now because OnDisplaysChanged compares against them to find the monitors
  // whose scale changed.
  for (const OsMonitor& monitor : displays_.monitors())
    monitor_dpi_[monitor.handle] = monitor.dpi();
  displays_.AddObserver(this);
}

// Sends no messages: records still in windows_ go away with the table, without WM_DESTROY.
OsWindowTable::~OsWindowTable() {
  displays_.RemoveObserver(this);
  g_table.Unregister(this);
}

// Null for 0, for an unknown handle and for a destroyed window. The pointer stays good while other
// windows come and go, since the record is held by unique_ptr, but not past the erasure of this
// window.
OsWindowTable::Window* OsWindowTable::Lookup(OsWindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

const OsWindowTable::Window* OsWindowTable::Lookup(
    OsWindowHandle window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Names compare without regard to ASCII case, so "Button" and "BUTTON" are the same class.
OsWindowTable::ClassRecord* OsWindowTable::FindClass(std::string_view name) {
  for (auto& record : classes_) {
    if (EqualsIgnoringCase(record->window_class.name, name))
      return record.get();
  }
  return nullptr;
}

// Classes and atoms -------------------------------------------------------

uint32_t OsWindowTable::RegisterMessage(std::string_view name) {
  // Numbers follow from the position in atoms_: the third distinct name gets
  // kFirstRegisteredMessage + 2. An entry is not erased here, so a number stays tied to its name
  // for the life of the table.
  if (name.empty()) {
    LOG(ERROR) << "a registered message needs a name";
    return 0;
  }
  // The failure switch is consulted after the argument check and before anything changes, so a
  // refused call leaves the table as it was. Other methods below place it the same way.
  if (failures_.ShouldFail(OsFailingCall::kRegisterMessage))
    return 0;
  // A name already present, in whatever case, yields the number it had before.
  for (size_t i = 0; i < atoms_.size(); ++i) {
    if (EqualsIgnoringCase(atoms_[i], name))
      return static_cast<uint32_t>(kFirstRegisteredMessage + i);
  }
  // 0x4000 is 16384 names, so the largest offset handed out is 0x3FFF.
  if (atoms_.size() >= 0x4000) {
    LOG(ERROR) << "the atom table is full";
    return 0;
  }
  atoms_.emplace_back(name);
  return static_cast<uint32_t>(kFirstRegisteredMessage + atoms_.size() - 1);
}

// Both bounds are tested before indexing. Without the first, a number below the registered range
// would produce an index outside atoms_.
std::optional<std::string> OsWindowTable::GetAtomName(OsAtom atom) const {
  if (atom < kFirstRegisteredMessage ||
      atom - kFirstRegisteredMessage >= atoms_.size())
    return std::nullopt;
  return atoms_[atom - kFirstRegisteredMessage];
}

// Returns the class atom, or 0 on failure. The atom comes from RegisterMessage, so class names and
// message names share one numbering, and a failure set for that call makes this one fail too.
OsAtom OsWindowTable::RegisterClass(const OsWindowClass& window_class) {
  if (window_class.name.empty()) {
    LOG(ERROR) << "a window class needs a name";
    return 0;
  }
  if (FindClass(window_class.name)) {
    LOG(ERROR) << "window class \"" << window_class.name
               << "\" is already registered";
    return 0;
  }
  if (failures_.ShouldFail(OsFailingCall::kRegisterClass))
    return 0;
  // A name seen before, as a message or as a class since unregistered, gets its earlier atom back.
  uint32_t atom = RegisterMessage(window_class.name);
  if (!atom)
    return 0;
  auto record = std::make_unique<ClassRecord>();
  record->window_class = window_class;
  record->atom = static_cast<OsAtom>(atom);
  classes_.push_back(std::move(record));
  return static_cast<OsAtom>(atom);
}

// Refuses while windows of the class exist, because their records point into the class record.
bool OsWindowTable::UnregisterClass(std::string_view name) {
  for (auto it = classes_.begin(); it != classes_.end(); ++it) {
    if (!EqualsIgnoringCase((*it)->window_class.name, name))
      continue;
    if ((*it)->window_count > 0) {
      LOG(ERROR) << "window class \"" << name << "\" still has windows";
      return false;
    }
    // The name stays in atoms_, so registering the class again yields the same atom.
    classes_.erase(it);
    return true;
  }
  LOG(ERROR) << "no window class \"" << name << "\"";
  return false;
}

// Geometry helpers ----------------------------------------------------------

int OsWindowTable::FrameThickness(const Window& window) const {
  // Resizable frames are tested first because such windows usually have a caption as well. With
  // the default metrics this gives 4 + 4 = 8, a fixed frame gives 3 + 4 = 7, a plain border 1 and
  // no border 0.
  if (window.style & WS_THICKFRAME)
    return GetSystemMetric(SM_CXSIZEFRAME) + GetSystemMetric(SM_CXPADDEDBORDER);
  // WS_CAPTION consists of two bits, one of which is WS_BORDER. Comparing with the whole mask
  // keeps a window with just a border from counting as one with a caption.
  if ((window.style & WS_CAPTION) == WS_CAPTION ||
      (window.style & WS_DLGFRAME) || (window.ex_style & WS_EX_DLGMODALFRAME))
    return GetSystemMetric(SM_CXFIXEDFRAME) +
           GetSystemMetric(SM_CXPADDEDBORDER);
  if (window.style & WS_BORDER)
    return GetSystemMetric(SM_CXBORDER);
  return 0;
}

// The client rectangle the default frame leaves inside `window_rect`.
Rect OsWindowTable::FrameInsetsClient(const Window& window,
                                      const Rect& window_rect) const {
  // A minimised window has an empty client area, placed at its top-left corner.
  if (window.minimized)
    return Rect(window_rect.x(), window_rect.y(), 0, 0);
  int frame = FrameThickness(window);
  int caption = (window.style & WS_CAPTION) == WS_CAPTION
                    ? GetSystemMetric(SM_CYCAPTION)
                    : 0;
  // Sizes stop at 0 for windows smaller than their frame. With default metrics, a resizable 300 by
  // 200 window with a caption gets 300 - 16 = 284 by 200 - 16 - 23 = 161, starting 8 across and 31
  // down.
  int width = std::max(0, window_rect.width() - 2 * frame);
  int height = std::max(0, window_rect.height() - 2 * frame - caption);
  return Rect(window_rect.x() + frame, window_rect.y() + frame + caption, width,
              height);
}

// Child bounds are relative to the parent's client origin: a child at (10, 20) under a client area
// at (108, 131) lies at (118, 151) on screen. Top-level bounds are screen coordinates already and
// come back unchanged.
Rect OsWindowTable::ToScreen(const Window& window, const Rect& bounds) const {
  if (!window.parent)
    return bounds;
  const Window* parent = Lookup(window.parent);
  if (!parent)
    return bounds;
  Rect screen = bounds;
  screen.Offset(parent->client.x(), parent->client.y());
  return ClampRect(screen);
}

// The inverse of ToScreen, without the clamping. A top-level window, or one whose parent is gone,
// gets its bounds back as they are.
Rect OsWindowTable::ToParentClient(const Window& window,
                                   const Rect& bounds) const {
  if (!window.parent)
    return bounds;
  const Window* parent = Lookup(window.parent);
  if (!parent)
    return bounds;
  Rect local = bounds;
  local.Offset(-parent->client.x(), -parent->client.y());
  return local;
}

// Fills in the table's defaults, then lets the window edit them through WM_GETMINMAXINFO. The
// handler may destroy the window, so callers must look it up again; the returned values stay
// usable because they live outside the record.
OsMinMaxInfo OsWindowTable::QueryMinMaxInfo(OsWindowHandle handle) {
  OsMinMaxInfo info;
  Window* window = Lookup(handle);
  if (!window)
    return info;
  const OsMonitor* monitor =
      displays_.Find(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST));
  Rect work = monitor ? monitor->work_area : displays_.primary().work_area;
  int frame = FrameThickness(*window);
  // A maximised window overhangs the work area by its frame on each side. For a 1920 by 1040 work
  // area and a frame of 8 that is 1936 by 1056 at (-8, -8).
  info.max_size = {work.width() + 2 * frame, work.height() + 2 * frame};
  // Relative to the origin of the work area, which MaximizedBounds adds afterwards.
  info.max_position = {-frame, -frame};
  info.min_track_size = {GetSystemMetric(SM_CXMINTRACK),
                         GetSystemMetric(SM_CYMINTRACK)};
  info.max_track_size = {GetSystemMetric(SM_CXMAXTRACK),
                         GetSystemMetric(SM_CYMAXTRACK)};
  Send(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<OsLParam>(&info));
  return info;
}

// Sends WM_GETMINMAXINFO through QueryMinMaxInfo, so the window may be gone on return.
Rect OsWindowTable::MaximizedBounds(OsWindowHandle handle) {
  OsMinMaxInfo info = QueryMinMaxInfo(handle);
  // Looked up after the query, since the handler may have moved or destroyed the window. With the
  // window gone, the primary monitor is used.
  const OsMonitor* monitor =
      displays_.Find(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST));
  Rect work = monitor ? monitor->work_area : displays_.primary().work_area;
  int64_t width = std::min<int64_t>(info.max_size.x, info.max_track_size.x);
  int64_t height = std::min<int64_t>(info.max_size.y, info.max_track_size.y);
  // The minimum is applied last and therefore wins: a maximum size of 1936, a maximum track of 800
  // and a minimum track of 1000 give 1000.
  width = std::max<int64_t>(width, info.min_track_size.x);
  height = std::max<int64_t>(height, info.min_track_size.y);
  return ClampRect(
      Rect(ClampCoordinate(int64_t{work.x()} + info.max_position.x),
           ClampCoordinate(int64_t{work.y()} + info.max_position.y),
           ClampLength(width), ClampLength(height)));
}

// Minimised windows share one position and size, which says nothing about their monitor;
// MonitorFromWindow reads normal_bounds for them instead.
Rect OsWindowTable::MinimizedBounds() const {
  return Rect(kMinimizedPosition, kMinimizedPosition,
              GetSystemMetric(SM_CXMINIMIZED), GetSystemMetric(SM_CYMINIMIZED));
}

// Children store screen coordinates, so a shift of the parent's client origin has to be carried
// through the whole subtree. This edits the records only: a child's position inside its parent has
// not changed, so it gets no message.
void OsWindowTable::MoveDescendants(Window& window, int dx, int dy) {
  for (OsWindowHandle child_handle : window.children) {
    Window* child = Lookup(child_handle);
    if (!child)
      continue;
    child->bounds.Offset(dx, dy);
    child->client.Offset(dx, dy);
    child->normal_bounds.Offset(dx, dy);
    MoveDescendants(*child, dx, dy);
  }
}

// Z-order ---------------------------------------------------------------------

std::vector<OsWindowHandle>* OsWindowTable::SiblingList(const Window& window) {
  // Null for a message-only window, which has no stacking order, and for a child whose parent is
  // gone. The result points into the table itself, so changes to it take effect directly.
  if (window.message_only)
    return nullptr;
  if (!window.parent)
    return &top_level_z_order_;
  Window* parent = Lookup(window.parent);
  return parent ? &parent->children : nullptr;
}

// Counts from 0 at the front among siblings. Message-only windows and windows missing from their
// list give -1.
int OsWindowTable::ZIndex(const Window& window) const {
  const std::vector<OsWindowHandle>* list = nullptr;
  if (window.message_only)
    return -1;
  if (!window.parent) {
    list = &top_level_z_order_;
  } else {
    const Window* parent = Lookup(window.parent);
    if (!parent)
      return -1;
    list = &parent->children;
  }
  auto it = std::find(list->begin(), list->end(), window.handle);
  return it == list->end() ? -1 : static_cast<int>(it - list->begin());
}

// Tries each list the handle could be in; erasing an absent handle does nothing. The record must
// still be in windows_, because the parent's list is found through it.
void OsWindowTable::RemoveFromZOrder(OsWindowHandle handle) {
  std::erase(top_level_z_order_, handle);
  std::erase(message_only_, handle);
  Window* window = Lookup(handle);
  if (window && window->parent) {
    if (Window* parent = Lookup(window->parent))
      std::erase(parent->children, handle);
  }
}

void OsWindowTable::ApplyZOrder(OsWindowHandle handle,
                                OsWindowHandle insert_after) {
  Window* window = Lookup(handle);
  if (!window)
    return;
  std::vector<OsWindowHandle>* list = SiblingList(*window);
  if (!list)
    return;
  // Taken out first so that the indices computed below refer to the list without this window.
  std::erase(*list, handle);
  // Siblings under a parent have no topmost group, so the three front constants all mean index 0.
  if (!window->top_level()) {
    size_t index = 0;
    if (insert_after == HWND_BOTTOM) {
      index = list->size();
    } else if (insert_after != HWND_TOP && insert_after != HWND_TOPMOST &&
               insert_after != HWND_NOTOPMOST) {
      auto it = std::find(list->begin(), list->end(), insert_after);
      // Directly behind the named sibling: after B in [A, B, C] is index 2. A sibling that is not
      // in the list puts the window at the front.
      index = it == list->end() ? 0 : (it - list->begin()) + 1;
    }
    list->insert(list->begin() + static_cast<long>(index), handle);
    return;
  }
  // The topmost bit follows the requested position here, which is why SetExtendedStyle refuses to
  // change it. Sending a window to the bottom also takes it out of the topmost group.
  if (insert_after == HWND_TOPMOST)
    window->ex_style |= WS_EX_TOPMOST;
  else if (insert_after == HWND_NOTOPMOST || insert_after == HWND_BOTTOM)
    window->ex_style &= ~WS_EX_TOPMOST;
  bool topmost = (window->ex_style & WS_EX_TOPMOST) != 0;
  // The first index of the non-topmost group.
  auto first_normal = [&]() {
    // Relies on the topmost windows forming an unbroken run at the front of the list.
    size_t i = 0;
    while (i < list->size()) {
      const Window* other = Lookup((*list)[i]);
      if (!other || !(other->ex_style & WS_EX_TOPMOST))
        break;
      ++i;
    }
    return i;
  };
  size_t index;
  if (insert_after == HWND_BOTTOM) {
    index = list->size();
  } else if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST ||
             insert_after == HWND_NOTOPMOST) {
    // The front of the window's own group: a normal window brought to the top still stays behind
    // the topmost ones.
    index = topmost ? 0 : first_normal();
  } else {
    auto it = std::find(list->begin(), list->end(), insert_after);
    index = it == list->end() ? (topmost ? 0 : first_normal())
                              : (it - list->begin()) + 1;
    // A window stays within its group.
    size_t boundary = first_normal();
    if (topmost)
      index = std::min(index, boundary);
    else
      index = std::max(index, boundary);
  }
  list->insert(list->begin() + static_cast<long>(index), handle);
  // The insertion may have put an owner in front of the windows it owns, so the rule is restored
  // at once.
  BringOwnedAbove(handle);
}

// Owned windows stay in front of their owners (and in the owner's topmost
// group): moves each owned window that fell behind its owner to just before
// it.
void OsWindowTable::BringOwnedAbove(OsWindowHandle /*handle*/) {
  // Scans the whole list, not just one handle, because moving one window can leave windows further
  // down an owner chain out of order.
  std::vector<OsWindowHandle>& list = top_level_z_order_;
  bool changed = true;
  // Repeats until a pass moves nothing. The limit on passes ends the loop even if ownership formed
  // a circle.
  for (size_t pass = 0; changed && pass <= list.size(); ++pass) {
    changed = false;
    for (size_t i = 0; i < list.size(); ++i) {
      Window* window = Lookup(list[i]);
      if (!window || !window->owner)
        continue;
      Window* owner = Lookup(window->owner);
      if (!owner)
        continue;
      // Copies the topmost bit from the owner but does not clear it when the owner lacks it.
      if (owner->ex_style & WS_EX_TOPMOST)
        window->ex_style |= WS_EX_TOPMOST;
      // An owner that is not in the list, such as a message-only window, yields the list size,
      // which is not below i, so the window stays where it is.
      auto owner_it = std::find(list.begin(), list.end(), window->owner);
      size_t owner_index = owner_it - list.begin();
      if (owner_index < i) {
        OsWindowHandle moved = list[i];
        // The owner sits before i, so this erase does not shift owner_index: with B owned by A,
        // [A, B] becomes [B, A].
        list.erase(list.begin() + static_cast<long>(i));
        list.insert(list.begin() + static_cast<long>(owner_index), moved);
        changed = true;
      }
    }
  }
}

// Returns a copy, so a caller may send messages that reorder windows while walking it.
std::vector<OsWindowHandle> OsWindowTable::ZOrder() const {
  return top_level_z_order_;
}

// The front-most visible top-level window whose bounds hold the point wins, and the deepest
// visible child under the point is returned. Enabled state is not considered, so a disabled window
// can be the answer.
OsWindowHandle OsWindowTable::WindowFromPoint(const Point& point) const {
  for (OsWindowHandle handle : top_level_z_order_) {
    const Window* window = Lookup(handle);
    if (!window || !window->visible() || !window->bounds.Contains(point))
      continue;
    // A layered, transparent window lets the pointer through.
    constexpr uint32_t kClickThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
    if ((window->ex_style & kClickThrough) == kClickThrough)
      continue;
    // Descend into the children under the point.
    const Window* found = window;
    bool descended = true;
    while (descended) {
      descended = false;
      // Children are clipped to the client area of their parent, so a child that extends beyond it
      // is not hit there. The first match is the front-most one, and the descent does not back out
      // of it.
      for (OsWindowHandle child_handle : found->children) {
        const Window* child = Lookup(child_handle);
        if (child && child->visible() && child->bounds.Contains(point) &&
            found->client.Contains(point)) {
          found = child;
          descended = true;
          break;
        }
      }
    }
    return found->handle;
  }
  return 0;
}

// Reading -------------------------------------------------------------------

bool OsWindowTable::IsWindow(OsWindowHandle window) const {
  // Still true during WM_DESTROY and WM_NCDESTROY; it turns false when SendNcDestroy erases the
  // record.
  return Lookup(window) != nullptr;
}

// The spelling used at registration, which may differ in case from the name given to Create.
std::string OsWindowTable::GetClassName(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->window_class->window_class.name : std::string();
}

uint32_t OsWindowTable::WindowClassStyle(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->window_class->window_class.style : 0;
}

std::u16string OsWindowTable::GetTitle(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->title : std::u16string();
}

uint32_t OsWindowTable::GetStyle(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->style : 0;
}

uint32_t OsWindowTable::GetExtendedStyle(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->ex_style : 0;
}

Rect OsWindowTable::GetWindowRect(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->bounds : Rect();
}

// The size alone, with the origin at (0, 0). GetClientRectInScreen gives the position as well.
Rect OsWindowTable::GetClientRect(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? Rect(window->client.size()) : Rect();
}

Rect OsWindowTable::GetClientRectInScreen(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->client : Rect();
}

// Where the window would be if restored. In the normal state that is its current rectangle.
Rect OsWindowTable::GetNormalBounds(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  if (!window)
    return Rect();
  return window->minimized || window->maximized ? window->normal_bounds
                                                : window->bounds;
}

// An unknown handle leaves the point unchanged. With the client area at (108, 131), client point
// (10, 20) is (118, 151) on screen, and ScreenToClient undoes that.
Point OsWindowTable::ClientToScreen(OsWindowHandle handle,
                                    const Point& point) const {
  const Window* window = Lookup(handle);
  if (!window)
    return point;
  return Point(point.x() + window->client.x(), point.y() + window->client.y());
}

Point OsWindowTable::ScreenToClient(OsWindowHandle handle,
                                    const Point& point) const {
  const Window* window = Lookup(handle);
  if (!window)
    return point;
  return Point(point.x() - window->client.x(), point.y() - window->client.y());
}

// Gives 0 for a top-level window even if it has an owner; owners are reported by GetOwner alone.
OsWindowHandle OsWindowTable::GetParent(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->parent : 0;
}

OsWindowHandle OsWindowTable::GetOwner(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->owner : 0;
}

// Follows parents and not owners, so an owned dialog is its own root. An unknown handle gives 0.
OsWindowHandle OsWindowTable::GetRoot(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  while (window && window->parent) {
    const Window* parent = Lookup(window->parent);
    if (!parent)
      break;
    window = parent;
  }
  return window ? window->handle : 0;
}

std::vector<OsWindowHandle> OsWindowTable::GetChildren(
    OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->children : std::vector<OsWindowHandle>();
}

// Lists directly owned windows, front first. The result is a separate vector, which lets
// DestroyInternal and ShowOwnedWindows change the stacking order while they work through it.
std::vector<OsWindowHandle> OsWindowTable::GetOwnedWindows(
    OsWindowHandle handle) const {
  std::vector<OsWindowHandle> owned;
  for (OsWindowHandle candidate : top_level_z_order_) {
    const Window* window = Lookup(candidate);
    if (window && window->owner == handle)
      owned.push_back(candidate);
  }
  return owned;
}

// Requires the window and its ancestors to be visible. Neither a hidden owner nor a minimised
// state makes the answer false, and a broken parent chain does.
bool OsWindowTable::IsVisible(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  while (window) {
    if (!window->visible())
      return false;
    if (!window->parent)
      return true;
    window = Lookup(window->parent);
  }
  return false;
}

bool OsWindowTable::IsMinimized(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window && window->minimized;
}

bool OsWindowTable::IsMaximized(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window && window->maximized;
}

bool OsWindowTable::IsEnabled(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window && window->enabled();
}

bool OsWindowTable::IsMessageOnly(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window && window->message_only;
}

// A copy of the state at this moment, with rectangles in screen coordinates. The z_order value is
// relative to siblings and is -1 for a message-only window.
std::optional<OsWindowInfo> OsWindowTable::GetInfo(
    OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  if (!window)
    return std::nullopt;
  OsWindowInfo info;
  info.handle = handle;
  info.class_name = window->window_class->window_class.name;
  info.title = window->title;
  info.style = window->style;
  info.ex_style = window->ex_style;
  info.bounds = window->bounds;
  info.client_bounds = window->client;
  info.normal_bounds = GetNormalBounds(handle);
  info.parent = window->parent;
  info.owner = window->owner;
  info.message_only = window->message_only;
  info.visible = window->visible();
  info.minimized = window->minimized;
  info.maximized = window->maximized;
  info.enabled = window->enabled();
  info.z_order = ZIndex(*window);
  info.active = handle == active_;
  info.focused = handle == focus_;
  return info;
}

std::vector<OsWindowInfo> OsWindowTable::Snapshot() const {
  std::vector<OsWindowInfo> result;
  // A std::function because the lambda has to call itself. The result is depth first: a window
  // comes before its children, and top-level windows come before message-only ones.
  std::function<void(OsWindowHandle)> add = [&](OsWindowHandle handle) {
    std::optional<OsWindowInfo> info = GetInfo(handle);
    if (!info)
      return;
    result.push_back(*info);
    // The lookup cannot fail here: GetInfo has just found the record, and no message was sent in
    // between.
    for (OsWindowHandle child : Lookup(handle)->children)
      add(child);
  };
  for (OsWindowHandle handle : top_level_z_order_)
    add(handle);
  for (OsWindowHandle handle : message_only_)
    add(handle);
  return result;
}

// Creation and destruction ------------------------------------------------

OsWindowHandle OsWindowTable::Create(const OsCreateParams& params) {
  // Arguments are validated before a record exists. After that the window receives
  // WM_GETMINMAXINFO if its size is limited, then WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE
  // and WM_MOVE, and is shown last. Any of these handlers may destroy the window, in which case
  // the result is 0.
  ClassRecord* window_class = FindClass(params.class_name);
  if (!window_class) {
    LOG(ERROR) << "no window class \"" << params.class_name << "\"";
    return 0;
  }
  // HWND_MESSAGE as the parent takes precedence over WS_CHILD, which is removed from the style
  // further down.
  bool message_only = params.parent == HWND_MESSAGE;
  bool child = (params.style & WS_CHILD) != 0 && !message_only;
  OsWindowHandle parent = 0;
  OsWindowHandle owner = params.owner;
  if (child) {
    if (!params.parent || !IsWindow(params.parent)) {
      LOG(ERROR) << "a child window needs an existing parent";
      return 0;
    }
    parent = params.parent;
  } else if (params.parent && !message_only) {
    // A top-level window's "parent" is its owner.
    if (!owner)
      owner = params.parent;
  }
  if (owner) {
    if (!IsWindow(owner)) {
      LOG(ERROR) << "the owner window " << owner << " does not exist";
      return 0;
    }
    // Ownership is between roots: naming a button inside a dialog as the owner makes the dialog
    // the owner.
    owner = GetRoot(owner);
  }
  if (failures_.ShouldFail(OsFailingCall::kCreateWindow))
    return 0;

  auto record = std::make_unique<Window>();
  Window* window = record.get();
  window->handle = next_handle_++;
  window->window_class = window_class;
  window->title = params.title;
  // Visibility and the minimised and maximised states are held back and applied by Show at the
  // end, so that the window passes through the usual messages for them.
  window->style = params.style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  if (message_only)
    window->style &= ~WS_CHILD;
  window->ex_style = params.ex_style;
  window->parent = parent;
  window->message_only = message_only;
  window->owner = child || message_only ? 0 : owner;
  window->procedure = window_class->window_class.procedure;
  // Kept apart from the record, because the window pointer may be stale after any of the sends
  // below while the handle can still be looked up.
  OsWindowHandle handle = window->handle;
  // The record must be in the table before the first message, since Send ignores handles it cannot
  // find.
  windows_[handle] = std::move(record);
  ++window_class->window_count;

  Rect bounds = ClampRect(params.bounds);
  window->bounds = ToScreen(*window, bounds);
  window->normal_bounds = window->bounds;
  // A first value from the default frame, so that handlers see a plausible client area before
  // WM_NCCALCSIZE settles it.
  window->client = FrameInsetsClient(*window, window->bounds);
  if (message_only) {
    message_only_.push_back(handle);
  } else if (child) {
    // A new child goes in front of its siblings.
    Lookup(parent)->children.insert(Lookup(parent)->children.begin(), handle);
  } else {
    // The position at the back is temporary: ApplyZOrder takes the handle out again and inserts it
    // at the front of its group.
    top_level_z_order_.push_back(handle);
    ApplyZOrder(handle,
                (params.ex_style & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);
  }
  ResetSystemMenu(handle);

  // Undoes a creation that a handler refused. The window then goes through the normal destruction,
  // so its procedure still receives WM_DESTROY and WM_NCDESTROY, unless it has already destroyed
  // itself.
  auto fail = [&](const char* why) -> OsWindowHandle {
    LOG(ERROR) << "window creation refused: " << why;
    if (IsWindow(handle))
      DestroyInternal(handle);
    return 0;
  };

  // Overlapped and resizable windows start within their track sizes.
  if (window->top_level() &&
      ((window->style & WS_THICKFRAME) || !(window->style & WS_POPUP))) {
    // Popup windows without a resizable frame skip this and keep the size they asked for, however
    // small.
    OsMinMaxInfo info = QueryMinMaxInfo(handle);
    window = Lookup(handle);
    if (!window)
      return 0;
    Rect clamped = window->bounds;
    // With the default limits, a request for 100 by 30 becomes 136 by 39. Raising the upper bound
    // to the minimum keeps the bounds of std::clamp in order when a handler answers a positive
    // minimum above its maximum.
    clamped.set_width(
        std::clamp(clamped.width(), std::max(0, info.min_track_size.x),
                   std::max(info.min_track_size.x, info.max_track_size.x)));
    clamped.set_height(
        std::clamp(clamped.height(), std::max(0, info.min_track_size.y),
                   std::max(info.min_track_size.y, info.max_track_size.y)));
    window->bounds = clamped;
    window->normal_bounds = clamped;
  }

  // Local copies: the create structure points into these strings, and a handler may change the
  // title or destroy the window while the structure is in use.
  std::string class_name = window->window_class->window_class.name;
  std::u16string title = window->title;
  Rect position = ToParentClient(*window, window->bounds);
  OsCreateStruct create{
      params.create_param, parent,        window->owner,     window->style,
      window->ex_style,    position.x(),  position.y(),      position.width(),
      position.height(),   title.c_str(), class_name.c_str()};
  // Zero refuses the creation. DefaultProcedure answers 1, so a procedure that handles this
  // message itself must also return nonzero.
  if (!Send(handle, WM_NCCREATE, 0, reinterpret_cast<OsLParam>(&create)))
    return fail("WM_NCCREATE answered false");
  window = Lookup(handle);
  if (!window)
    return 0;
  // Goes in as the window rectangle in parent coordinates and comes back as the client rectangle.
  // The wparam of 0 tells the handler that lparam points to a plain rectangle.
  OsRect calc = ToOsRect(ToParentClient(*window, window->bounds));
  window->client = FrameInsetsClient(*window, window->bounds);
  Send(handle, WM_NCCALCSIZE, 0, reinterpret_cast<OsLParam>(&calc));
  window = Lookup(handle);
  if (!window)
    return 0;
  window->client = ToScreen(*window, FromOsRect(calc));
  // Only -1 refuses here; 0 means that creation goes on.
  if (Send(handle, WM_CREATE, 0, reinterpret_cast<OsLParam>(&create)) == -1)
    return fail("WM_CREATE answered -1");
  window = Lookup(handle);
  if (!window)
    return 0;
  // Both messages are sent although nothing has moved, so the procedure learns its first client
  // size and position. The values are taken once, before either handler can change them.
  Rect client_position = ToParentClient(*window, window->client);
  Send(handle, WM_SIZE, SIZE_RESTORED,
       MakeLParam(client_position.width(), client_position.height()));
  if (!IsWindow(handle))
    return 0;
  Send(handle, WM_MOVE, 0,
       MakeLParam(client_position.x(), client_position.y()));
  window = Lookup(handle);
  if (!window)
    return 0;
  if (child) {
    // Up the parent chain until a window that does not pass it on.
    OsWindowHandle notifier = handle;
    while (true) {
      Window* current = Lookup(notifier);
      if (!current || !current->parent ||
          (current->ex_style & WS_EX_NOPARENTNOTIFY))
        break;
      Send(current->parent, WM_PARENTNOTIFY, MakeWParam(WM_CREATE, 0),
           static_cast<OsLParam>(handle));
      notifier = current->parent;
    }
  }
  if (!IsWindow(handle))
    return 0;
  if (params.style & WS_DISABLED)
    Lookup(handle)->style |= WS_DISABLED;
  if (params.style & WS_VISIBLE) {
    // If both state bits are given, maximised wins over minimised.
    int command = (params.style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                  : (params.style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                 : SW_SHOW;
    // Children are shown in place without activation, whatever state bits were asked for.
    if (child)
      command = SW_SHOWNA;
    Show(handle, command);
  }
  return IsWindow(handle) ? handle : 0;
}

// False for an unknown window and for one already being destroyed, for example when a WM_DESTROY
// handler calls this again.
bool OsWindowTable::Destroy(OsWindowHandle handle) {
  Window* window = Lookup(handle);
  if (!window) {
    LOG(ERROR) << "no window " << handle << " to destroy";
    return false;
  }
  if (window->destroying)
    return false;
  DestroyInternal(handle);
  return true;
}

// Follows the whole chain: if A owns B and B owns C, then C is owned by A as well. A window does
// not count as its own owner.
bool OsWindowTable::IsOwnedBy(OsWindowHandle handle,
                              OsWindowHandle owner) const {
  // Owner chains are acyclic (SetOwner refuses cycles); the bound guards
  // against a fault elsewhere all the same.
  const Window* window = Lookup(handle);
  for (size_t steps = 0; window && window->owner && steps <= windows_.size();
       ++steps) {
    if (window->owner == owner)
      return true;
    window = Lookup(window->owner);
  }
  return false;
}

void OsWindowTable::DestroyInternal(OsWindowHandle handle) {
  // Owned windows go first; then this one is hidden and gives up activation and focus, and a child
  // notifies its parent. Only then does WM_DESTROY go down the tree, followed by WM_NCDESTROY
  // coming back up.
  Window* window = Lookup(handle);
  if (!window || window->destroying)
    return;
  // Set before any message is sent, so a handler that tries to destroy this window again gets no
  // second pass.
  window->destroying = true;
  for (OsWindowHandle owned : GetOwnedWindows(handle))
    DestroyInternal(owned);
  window = Lookup(handle);
  if (!window)
    return;
  // Hiding goes through the positioning code, so the window still hears WM_WINDOWPOSCHANGED and
  // any activation it holds can move on.
  if (window->visible()) {
    SetPositionInternal(handle, 0, window->bounds,
                        SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE |
                            SWP_NOZORDER | SWP_NOACTIVATE,
                        false);
  }
  // Catches a window that is active without being visible, or that became active again while
  // hiding. Doing this while the record exists lets the window still receive its deactivation
  // messages.
  if (active_ == handle)
    ActivateNextAfter(handle);
  // Focus inside the window goes away with it.
  if (focus_ && (focus_ == handle || GetRoot(focus_) == handle || [&] {
        const Window* f = Lookup(focus_);
        while (f && f->parent) {
          if (f->parent == handle)
            return true;
          f = Lookup(f->parent);
        }
        return false;
      }()))
    SetFocusInternal(0);
  if (capture_ && (capture_ == handle || GetRoot(capture_) == handle))
    capture_ = 0;
  window = Lookup(handle);
  // Done while the child's record and parent link are intact, so a parent can still query the
  // child from its handler.
  if (window && window->parent && !(window->ex_style & WS_EX_NOPARENTNOTIFY)) {
    OsWindowHandle notifier = handle;
    while (true) {
      Window* current = Lookup(notifier);
      if (!current || !current->parent ||
          (current->ex_style & WS_EX_NOPARENTNOTIFY))
        break;
      Send(current->parent, WM_PARENTNOTIFY, MakeWParam(WM_DESTROY, 0),
           static_cast<OsLParam>(handle));
      notifier = current->parent;
    }
  }
  // The whole subtree hears WM_DESTROY before the first WM_NCDESTROY, so during WM_DESTROY a
  // parent can still reach its children.
  SendDestroy(handle);
  SendNcDestroy(handle);
}

// Parent first, then children. The records all stay in place; SendNcDestroy removes them.
void OsWindowTable::SendDestroy(OsWindowHandle handle) {
  Window* window = Lookup(handle);
  if (!window)
    return;
  // Children arrive here without passing through DestroyInternal, so the flag is set for them too,
  // and a handler calling Destroy on one gets false.
  window->destroying = true;
  Send(handle, WM_DESTROY, 0, 0);
  window = Lookup(handle);
  if (!window)
    return;
  // A copy, because handlers may add or remove children. A child that has gone by the time its
  // turn comes is skipped by the lookup above.
  std::vector<OsWindowHandle> children = window->children;
  for (OsWindowHandle child : children)
    SendDestroy(child);
}

// Children first, each erased before its parent hears WM_NCDESTROY, so a procedure can release its
// own data here knowing that the children it had are gone.
void OsWindowTable::SendNcDestroy(OsWindowHandle handle) {
  Window* window = Lookup(handle);
  if (!window)
    return;
  std::vector<OsWindowHandle> children = window->children;
  for (OsWindowHandle child : children)
    SendNcDestroy(child);
  Send(handle, WM_NCDESTROY, 0, 0);
  window = Lookup(handle);
  if (!window)
    return;
  // Children a procedure made during destruction go too, without messages.
  std::vector<OsWindowHandle> late_children = window->children;
  for (OsWindowHandle child : late_children) {
    if (Window* late = Lookup(child))
      late->parent = 0;
    windows_.erase(child);
  }
  // Cleared directly and without messages: the window has already had WM_NCDESTROY, and the three
  // handles must not outlive the record.
  if (focus_ == handle)
    focus_ = 0;
  if (active_ == handle)
    active_ = 0;
  if (capture_ == handle)
    capture_ = 0;
  // DestroyInternal takes windows owned at its start along with their owner. This clears links to
  // the dying handle that remain, so no record keeps naming it as owner.
  for (auto& [other_handle, other] : windows_) {
    if (other->owner == handle)
      other->owner = 0;
  }
  // Must come before the erase, because the parent's list is found through this record.
  RemoveFromZOrder(handle);
  dwm_.ForgetWindow(handle);
  taskbar_.ForgetWindow(handle);
  // The last use of the window pointer; the next line frees the record it points to.
  --window->window_class->window_count;
  windows_.erase(handle);
}

// Titles, styles, data ----------------------------------------------------

bool OsWindowTable::SetTitle(OsWindowHandle handle, std::u16string_view title) {
  // The title changes by message, so a procedure can watch or refuse it; DefaultProcedure does the
  // storing. False means that the window is gone or that the answer was 0.
  if (!IsWindow(handle))
    return false;
  // Copied to gain a terminating zero, which the message's text pointer needs and a string view
  // does not promise.
  std::u16string text(title);
  return Send(handle, WM_SETTEXT, 0,
              reinterpret_cast<OsLParam>(text.c_str())) != 0;
}

// Returns the previous style, or 0 for an unknown window. The stored client rectangle is not
// recomputed here; a changed frame takes effect with a SetPosition that carries SWP_FRAMECHANGED
// or changes the size.
uint32_t OsWindowTable::SetStyle(OsWindowHandle handle, uint32_t style) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  constexpr uint32_t kTableOwned =
      WS_VISIBLE | WS_CHILD | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED;
  uint32_t old_style = window->style;
  // State bits that have their own methods are kept from the old style. Passing a style without
  // WS_VISIBLE to a visible window therefore leaves it visible.
  OsStyleStruct change{old_style,
                       (style & ~kTableOwned) | (old_style & kTableOwned)};
  // The handler may edit new_style in place, and the edited value is what gets stored.
  Send(handle, WM_STYLECHANGING, static_cast<OsWParam>(GWL_STYLE),
       reinterpret_cast<OsLParam>(&change));
  window = Lookup(handle);
  if (!window)
    return old_style;
  // The state bits are read again from the record rather than from old_style, because the handler
  // may have shown, hidden or disabled the window in the meantime.
  window->style =
      (change.new_style & ~kTableOwned) | (window->style & kTableOwned);
  change.new_style = window->style;
  Send(handle, WM_STYLECHANGED, static_cast<OsWParam>(GWL_STYLE),
       reinterpret_cast<OsLParam>(&change));
  return old_style;
}

// The same two-message sequence as SetStyle. WS_EX_TOPMOST is ignored here because it has to agree
// with the position in the stacking order, which ApplyZOrder maintains.
uint32_t OsWindowTable::SetExtendedStyle(OsWindowHandle handle,
                                         uint32_t ex_style) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  constexpr uint32_t kTableOwned = WS_EX_TOPMOST;
  uint32_t old_style = window->ex_style;
  OsStyleStruct change{old_style,
                       (ex_style & ~kTableOwned) | (old_style & kTableOwned)};
  Send(handle, WM_STYLECHANGING, static_cast<OsWParam>(GWL_EXSTYLE),
       reinterpret_cast<OsLParam>(&change));
  window = Lookup(handle);
  if (!window)
    return old_style;
  window->ex_style =
      (change.new_style & ~kTableOwned) | (window->ex_style & kTableOwned);
  // Forgets the alpha with the layered style, so giving the style back later starts without one.
  if (!(window->ex_style & WS_EX_LAYERED))
    window->alpha.reset();
  change.new_style = window->ex_style;
  Send(handle, WM_STYLECHANGED, static_cast<OsWParam>(GWL_EXSTYLE),
       reinterpret_cast<OsLParam>(&change));
  return old_style;
}

// WS_EX_LAYERED has to be set first; an alpha on another window is refused.
bool OsWindowTable::SetLayeredAttributes(OsWindowHandle handle, uint8_t alpha) {
  Window* window = Lookup(handle);
  if (!window || !(window->ex_style & WS_EX_LAYERED)) {
    LOG(ERROR) << "window " << handle << " is not a layered window";
    return false;
  }
  if (failures_.ShouldFail(OsFailingCall::kSetLayeredAttributes))
    return false;
  window->alpha = alpha;
  return true;
}

bool OsWindowTable::SetLayeredOpacity(OsWindowHandle handle, double opacity) {
  // A value that is not a number, or infinite, means opaque: a caller's
  // division by zero must not make a window invisible or undefined.
  if (!std::isfinite(opacity))
    opacity = 1.0;
  // Scaled to 0 through 255 and rounded to nearest: 0.5 gives 127.5, which becomes 128.
  opacity = std::clamp(opacity, 0.0, 1.0);
  return SetLayeredAttributes(
      handle, static_cast<uint8_t>(std::lround(opacity * 255.0)));
}

// Empty both for an unknown window and for one whose alpha was not set.
std::optional<uint8_t> OsWindowTable::GetLayeredAlpha(
    OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  if (!window)
    return std::nullopt;
  return window->alpha;
}

// Icons are found for the process's own module only, under the ids given to SetModuleIcon.
std::optional<OsIcon> OsWindowTable::LoadIcon(uintptr_t module,
                                              int resource_id) const {
  if (module != kProcessModule)
    return std::nullopt;
  auto it = module_icons_.find(resource_id);
  if (it == module_icons_.end())
    return std::nullopt;
  return it->second;
}

void OsWindowTable::SetModuleIcon(int resource_id, OsIcon icon) {
  module_icons_[resource_id] = std::move(icon);
}

// Top-level windows only. WDA_EXCLUDEFROMCAPTURE additionally depends on the configured system
// version; below kOsVersion10_2004 it is refused and the old value stays.
bool OsWindowTable::SetDisplayAffinity(OsWindowHandle handle,
                                       uint32_t affinity) {
  Window* window = Lookup(handle);
  if (!window || !window->top_level())
    return false;
  const bool known = affinity == WDA_NONE || affinity == WDA_MONITOR ||
                     (affinity == WDA_EXCLUDEFROMCAPTURE &&
                      system_info_.version_level() >= kOsVersion10_2004);
  if (!known)
    return false;
  window->display_affinity = affinity;
  return true;
}

bool OsWindowTable::GetDisplayAffinity(OsWindowHandle handle,
                                       uint32_t* affinity) const {
  const Window* window = Lookup(handle);
  if (!window || !affinity)
    return false;
  *affinity = window->display_affinity;
  return true;
}

// An owner of 0 detaches the window. Checks come before the change, so a refused call keeps the
// old owner.
bool OsWindowTable::SetOwner(OsWindowHandle handle, OsWindowHandle owner) {
  Window* window = Lookup(handle);
  if (!window) {
    LOG(ERROR) << "no window " << handle << " to give an owner";
    return false;
  }
  if (!window->top_level()) {
    LOG(ERROR) << "only top-level windows have owners";
    return false;
  }
  if (owner) {
    if (!IsWindow(owner)) {
      LOG(ERROR) << "the owner window " << owner << " does not exist";
      return false;
    }
    owner = GetRoot(owner);
    if (owner == handle) {
      LOG(ERROR) << "a window cannot own itself";
      return false;
    }
    // Keeps ownership free of circles: if A owns B, making B the owner of A is refused, also when
    // the link runs through other windows.
    if (IsOwnedBy(owner, handle)) {
      LOG(ERROR) << "window " << owner << " is owned by window " << handle
                 << " and cannot become its owner";
      return false;
    }
  }
  window->owner = owner;
  // The window may now have to move in front of its new owner, and it becomes topmost if that
  // owner is.
  BringOwnedAbove(handle);
  return true;
}

// The result says whether the window was disabled before the call, not whether the call succeeded.
// An unknown window also gives false.
bool OsWindowTable::Enable(OsWindowHandle handle, bool enable) {
  Window* window = Lookup(handle);
  if (!window)
    return false;
  bool was_disabled = !window->enabled();
  // Already in the requested state, so no message is sent. Enabling an enabled window compares
  // false with false and returns false.
  if (was_disabled == !enable)
    return was_disabled;
  if (enable) {
    window->style &= ~WS_DISABLED;
  } else {
    window->style |= WS_DISABLED;
    // A disabled window must not go on receiving the mouse, so capture held by it, or by a window
    // whose root it is, is released.
    if (capture_ && (capture_ == handle || GetRoot(capture_) == handle))
      ReleaseCapture();
    OsWindowHandle focused = focus_;
    // Walks up from the focused window: if the one being disabled is found on the way, focus is
    // inside it and is cleared. The loop ends right after that, since the focus message may have
    // destroyed the record f points to.
    for (const Window* f = Lookup(focused); f; f = Lookup(f->parent)) {
      if (f->handle == handle) {
        SetFocusInternal(0);
        break;
      }
      if (!f->parent)
        break;
    }
  }
  Send(handle, WM_ENABLE, enable ? 1 : 0, 0);
  return was_disabled;
}

uintptr_t OsWindowTable::GetUserData(OsWindowHandle handle) const {
  const Window* window = Lookup(handle);
  return window ? window->user_data : 0;
}

uintptr_t OsWindowTable::SetUserData(OsWindowHandle handle, uintptr_t data) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  // Hands back the earlier value, so a caller can restore it. The 0 returned for an unknown window
  // looks the same as stored data of 0.
  return std::exchange(window->user_data, data);
}

bool OsWindowTable::SetProperty(OsWindowHandle handle,
                                std::string_view name,
                                uintptr_t value) {
  Window* window = Lookup(handle);
  if (!window || name.empty())
    return false;
  if (failures_.ShouldFail(OsFailingCall::kSetProperty))
    return false;
  // Names are matched with their case here, unlike class and message names. A stored value of 0
  // cannot be told from a missing property by GetProperty.
  window->properties[std::string(name)] = value;
  return true;
}

uintptr_t OsWindowTable::GetProperty(OsWindowHandle handle,
                                     std::string_view name) const {
  const Window* window = Lookup(handle);
  if (!window)
    return 0;
  auto it = window->properties.find(std::string(name));
  return it == window->properties.end() ? 0 : it->second;
}

// Returns the value that was stored, so a caller that kept a pointer there can release it. 0 means
// there was nothing, or that the value was 0.
uintptr_t OsWindowTable::RemoveProperty(OsWindowHandle handle,
                                        std::string_view name) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  auto it = window->properties.find(std::string(name));
  if (it == window->properties.end())
    return 0;
  uintptr_t value = it->second;
  window->properties.erase(it);
  return value;
}

// Only stores the limits. The current size is not adjusted; they are read the next time
// WM_GETMINMAXINFO reaches DefaultProcedure.
void OsWindowTable::SetSizeConstraints(OsWindowHandle handle,
                                       std::optional<Size> minimum,
                                       std::optional<Size> maximum) {
  Window* window = Lookup(handle);
  if (!window)
    return;
  window->min_size = minimum;
  window->max_size = maximum;
}

// Positioning ---------------------------------------------------------------

bool OsWindowTable::SetPosition(OsWindowHandle handle,
                                OsWindowHandle insert_after,
                                const Rect& bounds,
                                uint32_t flags) {
  // The bounds are relative to the parent's client area for a child and in screen coordinates for
  // other windows; SetPositionInternal expects screen coordinates for both.
  Window* window = Lookup(handle);
  if (!window) {
    LOG(ERROR) << "no window " << handle << " to position";
    return false;
  }
  if (failures_.ShouldFail(OsFailingCall::kSetPosition))
    return false;
  return SetPositionInternal(
      handle, insert_after, ToScreen(*window, ClampRect(bounds)), flags, false);
}

// The path for moving, sizing, showing, hiding and restacking. It returns false if the window is
// gone before its new position is written, and true after that. Show passes state_changed when the
// minimised or maximised state changes, which forces the client area to be recomputed and reported
// even at the same size.
bool OsWindowTable::SetPositionInternal(OsWindowHandle handle,
                                        OsWindowHandle insert_after,
                                        const Rect& screen_bounds,
                                        uint32_t flags,
                                        bool state_changed) {
  Window* window = Lookup(handle);
  if (!window)
    return false;
  if (window->message_only)
    flags |= SWP_NOZORDER | SWP_NOACTIVATE;
  // A request to show a visible window or hide a hidden one is dropped, so that handlers see these
  // flags only for a real change.
  if ((flags & SWP_SHOWWINDOW) && window->visible())
    flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !window->visible())
    flags &= ~SWP_HIDEWINDOW;
  // A window cannot be placed behind itself; the request is treated as leaving the order alone.
  if (insert_after == handle)
    flags |= SWP_NOZORDER;

  Rect old_bounds = window->bounds;
  Rect old_client = window->client;
  Rect target = screen_bounds;
  // With these flags the matching half of screen_bounds is replaced by the current value, so
  // callers may pass anything for it.
  if (flags & SWP_NOMOVE)
    target.set_origin(old_bounds.origin());
  if (flags & SWP_NOSIZE)
    target.set_size(old_bounds.size());

  Rect position = ToParentClient(*window, target);
  OsWindowPos pos{handle,       insert_after,     position.x(),
                  position.y(), position.width(), position.height(),
                  flags};
  // The window may rewrite position, size, order and flags before they take effect. This is where
  // DefaultProcedure applies the track sizes.
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<OsLParam>(&pos));
    window = Lookup(handle);
    if (!window)
      return false;
  }
  // From here on the handler's version counts, converted back to the screen and clamped again. The
  // two flags are then applied once more, so an edited x or cx has no effect if the final flags
  // rule out moving or sizing.
  flags = pos.flags;
  insert_after = pos.insert_after;
  target = ToScreen(*window, ClampRect(Rect(pos.x, pos.y, pos.cx, pos.cy)));
  if (flags & SWP_NOMOVE)
    target.set_origin(old_bounds.origin());
  if (flags & SWP_NOSIZE)
    target.set_size(old_bounds.size());

  bool size_changed = target.size() != old_bounds.size();
  Rect new_client;
  // The window is asked for a client area only if its size, frame or state changes. A plain move
  // shifts the old one by the same distance: a client area at (108, 131) goes to (158, 131) when
  // the window moves 50 to the right.
  if (size_changed || (flags & SWP_FRAMECHANGED) || state_changed) {
    OsNcCalcSizeParams calc;
    // Goes in as the new window rectangle, the old one and the old client rectangle, in parent
    // coordinates. The first entry comes back as the new client rectangle. The wparam of 1 tells
    // the handler to expect this structure.
    calc.rects[0] = ToOsRect(ToParentClient(*window, target));
    calc.rects[1] = ToOsRect(ToParentClient(*window, old_bounds));
    calc.rects[2] = ToOsRect(ToParentClient(*window, old_client));
    calc.position = &pos;
    Send(handle, WM_NCCALCSIZE, 1, reinterpret_cast<OsLParam>(&calc));
    window = Lookup(handle);
    if (!window)
      return false;
    new_client = ToScreen(*window, FromOsRect(calc.rects[0]));
  } else {
    new_client = old_client;
    new_client.Offset(target.x() - old_bounds.x(), target.y() - old_bounds.y());
  }

  // Up to here the record was untouched by this call, so the handlers above could still read the
  // old rectangles from it.
  window->bounds = target;
  window->client = new_client;
  // Show sets the state flags before calling, so the rectangle of a minimised or maximised window
  // does not overwrite the one to restore.
  if (!window->minimized && !window->maximized)
    window->normal_bounds = target;
  // Done before WM_WINDOWPOSCHANGED, so a handler that reads a child's screen position gets the
  // new one.
  MoveDescendants(*window, new_client.x() - old_client.x(),
                  new_client.y() - old_client.y());
  if (!(flags & SWP_NOZORDER))
    ApplyZOrder(handle, insert_after);
  // Remembered before the activation step, so that at the end activation is passed on only if this
  // window held it already.
  bool was_active = active_ == handle;
  if (flags & SWP_SHOWWINDOW)
    window->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW)
    window->style &= ~WS_VISIBLE;

  // Activation comes with positioning unless SWP_NOACTIVATE is given. The visibility test runs
  // after the style update, so a window being shown qualifies. ApplyZOrder has already dealt with
  // the order, hence no further raise.
  if (!(flags & SWP_NOACTIVATE) && window->top_level() && window->visible() &&
      window->enabled() && active_ != handle &&
      !(window->ex_style & WS_EX_NOACTIVATE)) {
    ActivateInternal(handle, WA_ACTIVE, false);
    window = Lookup(handle);
    if (!window)
      return false;
  }

  // Reports what took effect rather than what was asked for, in parent coordinates.
  OsWindowPos changed = pos;
  Rect client_position = ToParentClient(*window, window->client);
  Rect old_client_position = ToParentClient(*window, old_client);
  changed.x = ToParentClient(*window, window->bounds).x();
  changed.y = ToParentClient(*window, window->bounds).y();
  changed.cx = window->bounds.width();
  changed.cy = window->bounds.height();
  // These flags steer DefaultProcedure: SWP_NOCLIENTSIZE suppresses WM_SIZE and SWP_NOCLIENTMOVE
  // suppresses WM_MOVE. A state change leaves the first one off, so the window hears
  // SIZE_MAXIMIZED or SIZE_MINIMIZED even if its size is the same.
  if (client_position.size() == old_client_position.size() && !state_changed)
    changed.flags |= SWP_NOCLIENTSIZE;
  if (client_position.origin() == old_client_position.origin())
    changed.flags |= SWP_NOCLIENTMOVE;
  if (state_changed)
    changed.flags |= SWP_STATECHANGED;
  Send(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<OsLParam>(&changed));
  window = Lookup(handle);
  // The change was applied before the handler destroyed the window, so this still counts as
  // success.
  if (!window)
    return true;

  // A hidden window should not stay active. The second test of active_ leaves a choice alone that
  // a handler has made in the meantime.
  if ((flags & SWP_HIDEWINDOW) && was_active && active_ == handle)
    ActivateNextAfter(handle);
  return true;
}

// Keeps the flags and the style bits in step. It changes the record only; the caller must follow
// up with the matching rectangle.
void OsWindowTable::SetShowState(Window& window,
                                 bool minimized,
                                 bool maximized) {
  window.minimized = minimized;
  window.maximized = maximized;
  window.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (minimized)
    window.style |= WS_MINIMIZE;
  if (maximized)
    window.style |= WS_MAXIMIZE;
}

// Covers directly owned windows. Hiding marks those that were visible, and showing brings back
// just the marked ones, so a tool window hidden before its owner was minimised remains hidden
// after the restore.
bool OsWindowTable::ShowOwnedWindows(OsWindowHandle owner, bool show) {
  for (OsWindowHandle owned_handle : GetOwnedWindows(owner)) {
    Window* owned = Lookup(owned_handle);
    if (!owned)
      continue;
    if (!show && owned->visible()) {
      owned->hidden_by_owner = true;
      Send(owned_handle, WM_SHOWWINDOW, 0, SW_PARENTCLOSING);
      SetPositionInternal(owned_handle, 0, owned->bounds,
                          SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE |
                              SWP_NOZORDER | SWP_NOACTIVATE,
                          false);
    } else if (show && owned->hidden_by_owner) {
      owned->hidden_by_owner = false;
      Send(owned_handle, WM_SHOWWINDOW, 1, SW_PARENTOPENING);
      // Looked up again, as the WM_SHOWWINDOW handler may have destroyed the window.
      if (Window* again = Lookup(owned_handle)) {
        SetPositionInternal(owned_handle, 0, again->bounds,
                            SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE |
                                SWP_NOZORDER | SWP_NOACTIVATE,
                            false);
      }
    }
  }
  return true;
}

// The result tells whether the window was visible before, not whether the call worked.
bool OsWindowTable::Show(OsWindowHandle handle, int command) {
  Window* window = Lookup(handle);
  if (!window) {
    LOG(ERROR) << "no window " << handle << " to show";
    return false;
  }
  bool was_visible = window->visible();
  if (command < SW_HIDE || command > SW_FORCEMINIMIZE) {
    LOG(ERROR) << "unknown show command " << command;
    return was_visible;
  }
  // WM_SHOWWINDOW goes out while the window is still visible. The minimised or maximised state is
  // kept, so a later SW_SHOW brings the window back as it was.
  if (command == SW_HIDE) {
    if (!was_visible)
      return false;
    Send(handle, WM_SHOWWINDOW, 0, 0);
    window = Lookup(handle);
    if (window) {
      SetPositionInternal(handle, 0, window->bounds,
                          SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE |
                              SWP_NOZORDER | SWP_NOACTIVATE,
                          false);
    }
    return true;
  }

  bool want_minimized = false;
  bool want_maximized = false;
  bool activate = false;
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
      // Only SW_RESTORE returns a window to the maximised state it was minimised from; the other
      // commands in this group go to the normal rectangle.
      want_maximized = window->minimized && window->restore_to_maximized &&
                       command == SW_RESTORE;
      activate = command != SW_SHOWNOACTIVATE;
      break;
    case SW_SHOWMINIMIZED:
      want_minimized = true;
      activate = true;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      // Unlike SW_SHOWMINIMIZED, these commands minimise without activating, and an active window
      // gives its activation up below.
      want_minimized = true;
      break;
    case SW_SHOWMAXIMIZED:
      want_maximized = true;
      activate = true;
      break;
    case SW_SHOW:
      // SW_SHOW and SW_SHOWNA change visibility alone, so the wanted state is the present one.
      want_minimized = window->minimized;
      want_maximized = window->maximized;
      activate = true;
      break;
    case SW_SHOWNA:
      want_minimized = window->minimized;
      want_maximized = window->maximized;
      break;
  }
  // Only top-level windows can be active; for children the command is reduced to showing.
  if (!window->top_level())
    activate = false;

  bool was_minimized = window->minimized;
  bool was_maximized = window->maximized;
  bool state_changed =
      was_minimized != want_minimized || was_maximized != want_maximized;
  bool needs_activation = activate && active_ != handle && window->enabled();
  // Nothing would change, so no messages are sent.
  if (was_visible && !state_changed && !needs_activation)
    return true;

  if (!was_visible) {
    Send(handle, WM_SHOWWINDOW, 1, 0);
    window = Lookup(handle);
    if (!window)
      return false;
  }

  uint32_t flags = SWP_SHOWWINDOW;
  // Showing without activation also leaves the stacking order as it is.
  if (!activate)
    flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  // The state stays the same, so visibility, order and activation are all that is left to settle.
  if (!state_changed) {
    SetPositionInternal(handle, HWND_TOP, window->bounds,
                        flags | SWP_NOMOVE | SWP_NOSIZE, false);
    return was_visible;
  }

  Rect target;
  if (want_minimized) {
    if (!was_minimized)
      window->restore_to_maximized = was_maximized;
    // Owned windows are hidden first, while their owner still has its old state and position.
    ShowOwnedWindows(handle, false);
    window = Lookup(handle);
    if (!window)
      return was_visible;
    // Must precede SetPositionInternal: with the flag set, that method leaves normal_bounds alone,
    // and the rectangle to restore survives.
    SetShowState(*window, true, false);
    target = MinimizedBounds();
  } else if (want_maximized) {
    SetShowState(*window, false, true);
    target = MaximizedBounds(handle);
    window = Lookup(handle);
    if (!window)
      return was_visible;
  } else {
    SetShowState(*window, false, false);
    // The rectangle from before the window was minimised or maximised, or one that SetPlacement
    // stored since.
    target = window->normal_bounds;
  }
  // The memory of the maximised state serves one restore only.
  if (was_minimized && !want_minimized)
    window->restore_to_maximized = false;

  // A window being minimised without activation gives the activation up.
  bool leaving = want_minimized && !activate && active_ == handle;
  // SWP_FRAMECHANGED and the last argument make sure that WM_NCCALCSIZE and WM_SIZE are sent,
  // whatever the new size is.
  SetPositionInternal(handle, HWND_TOP, target, flags | SWP_FRAMECHANGED, true);
  window = Lookup(handle);
  if (!window)
    return was_visible;
  if (leaving && active_ == handle) {
    ActivateNextAfter(handle);
  } else if (want_minimized && active_ == handle && focus_ &&
             GetRoot(focus_) == handle) {
    // A minimised window may stay active; it has no focus.
    SetFocusInternal(0);
  }
  // Owned windows come back once their owner has its rectangle again.
  if (was_minimized && !want_minimized)
    ShowOwnedWindows(handle, true);
  return was_visible;
}

bool OsWindowTable::GetPlacement(OsWindowHandle handle,
                                 OsWindowPlacement* placement) const {
  const Window* window = Lookup(handle);
  if (!window || !placement) {
    LOG(ERROR) << "no window " << handle << " to read the placement of";
    return false;
  }
  // The caller must fill in length beforehand; a record of another size is refused and left
  // untouched.
  if (placement->length != OsWindowPlacement::kLength) {
    LOG(ERROR) << "placement record length " << placement->length << " is not "
               << OsWindowPlacement::kLength;
    return false;
  }
  if (failures_.ShouldFail(OsFailingCall::kGetPlacement))
    return false;
  // The restore-to-maximised flag is reported for a minimised window only.
  placement->flags = window->minimized && window->restore_to_maximized
                         ? WPF_RESTORETOMAXIMIZED
                         : 0;
  placement->show_command = window->minimized   ? SW_SHOWMINIMIZED
                            : window->maximized ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
  placement->min_position = window->min_position;
  placement->max_position = window->max_position;
  Rect normal = GetNormalBounds(handle);
  if (window->top_level() && !(window->ex_style & WS_EX_TOOLWINDOW)) {
    const OsMonitor& primary = displays_.primary();
    // Normal positions of ordinary top-level windows are measured from the primary work area. With
    // a 40 pixel bar at the top, a window at screen y 100 is reported at 60; tool windows and
    // children skip this step.
    normal.Offset(primary.bounds.x() - primary.work_area.x(),
                  primary.bounds.y() - primary.work_area.y());
  } else {
    normal = ToParentClient(*window, normal);
  }
  placement->normal_position = ToOsRect(normal);
  return true;
}

// The counterpart of GetPlacement: normal_position goes back through the opposite offset, so 60
// becomes 100 again in the example there. Record and command are checked before anything is
// stored.
bool OsWindowTable::SetPlacement(OsWindowHandle handle,
                                 const OsWindowPlacement& placement) {
  Window* window = Lookup(handle);
  if (!window) {
    LOG(ERROR) << "no window " << handle << " to place";
    return false;
  }
  if (placement.length != OsWindowPlacement::kLength) {
    LOG(ERROR) << "placement record length " << placement.length << " is not "
               << OsWindowPlacement::kLength;
    return false;
  }
  // Compared as unsigned, so a negative command stored in the field appears as a huge number and
  // is refused too.
  if (placement.show_command > static_cast<uint32_t>(SW_FORCEMINIMIZE)) {
    LOG(ERROR) << "unknown show command " << placement.show_command
               << " in a placement";
    return false;
  }
  if (failures_.ShouldFail(OsFailingCall::kSetPlacement))
    return false;
  Rect normal = FromOsRect(placement.normal_position);
  if (window->top_level() && !(window->ex_style & WS_EX_TOOLWINDOW)) {
    const OsMonitor& primary = displays_.primary();
    normal.Offset(primary.work_area.x() - primary.bounds.x(),
                  primary.work_area.y() - primary.bounds.y());
  } else {
    normal = ToScreen(*window, normal);
  }
  window->normal_bounds = ClampRect(normal);
  window->min_position = placement.min_position;
  window->max_position = placement.max_position;
  // The flag can switch this memory on but not off; its absence leaves the existing value.
  if (placement.flags & WPF_RESTORETOMAXIMIZED)
    window->restore_to_maximized = true;
  int command = static_cast<int>(placement.show_command);
  // A window in the normal state moves at once. A minimised or maximised one stays where it is and
  // uses the stored rectangle when it is restored.
  if (!window->minimized && !window->maximized &&
      window->bounds != window->normal_bounds) {
    SetPositionInternal(handle, 0, window->normal_bounds,
                        SWP_NOZORDER | SWP_NOACTIVATE, false);
  }
  // The move sends messages, so the window may be gone before it can be shown.
  if (!IsWindow(handle))
    return false;
  Show(handle, command);
  return true;
}

// Activation and focus ----------------------------------------------------

bool OsWindowTable::Activate(OsWindowHandle handle) {
  // True means the request was accepted; handlers run during the change may already have activated
  // something else. Asking for the window that is active succeeds without messages.
  Window* window = Lookup(handle);
  if (!window || !window->top_level() || !window->visible() ||
      !window->enabled()) {
    LOG(ERROR) << "window " << handle
               << " cannot be activated (gone, not top-level, hidden or "
                  "disabled)";
    return false;
  }
  ActivateInternal(handle, WA_ACTIVE, true);
  return true;
}

// The old window is told first, then active_ changes, then the new window is told. A handle of 0
// means that no window is active and the application as a whole is deactivated. Eligibility is the
// caller's business: nothing here tests for hidden or disabled windows.
void OsWindowTable::ActivateInternal(OsWindowHandle handle,
                                     int how,
                                     bool bring_to_top) {
  OsWindowHandle old = active_;
  if (old == handle)
    return;
  // The application gains activation along with its first active window, and top-level windows
  // hear of it before the window itself does. The list is copied because handlers may change it.
  if (handle && !app_active_) {
    app_active_ = true;
    std::vector<OsWindowHandle> windows = top_level_z_order_;
    for (OsWindowHandle window : windows)
      Send(window, WM_ACTIVATEAPP, 1, 0);
  }
  // Sent while active_ still names the old window. The second message is guarded separately, as
  // the first may have destroyed it.
  if (old && IsWindow(old)) {
    Send(old, WM_NCACTIVATE, 0, 0);
    if (IsWindow(old)) {
      Send(old, WM_ACTIVATE, MakeWParam(WA_INACTIVE, IsMinimized(old) ? 1 : 0),
           static_cast<OsLParam>(handle));
    }
  }
  // Set before the new window hears anything, so a handler that activates its own window again
  // returns at once instead of recursing.
  active_ = handle;
  if (!handle) {
    SetFocusInternal(0);
    if (app_active_) {
      app_active_ = false;
      std::vector<OsWindowHandle> windows = top_level_z_order_;
      for (OsWindowHandle window : windows)
        Send(window, WM_ACTIVATEAPP, 0, 0);
    }
    return;
  }
  if (bring_to_top)
    ApplyZOrder(handle, HWND_TOP);
  Send(handle, WM_NCACTIVATE, 1, 0);
  if (!IsWindow(handle))
    return;
  // The high word tells whether the window is minimised and lparam names the window that lost
  // activation. In answer, DefaultProcedure gives the focus to a window that is not minimised.
  Send(handle, WM_ACTIVATE, MakeWParam(how, IsMinimized(handle) ? 1 : 0),
       static_cast<OsLParam>(old));
}

void OsWindowTable::ActivateNextAfter(OsWindowHandle leaving) {
  // Windows owned by the leaving one are ruled out because they are hidden or destroyed together
  // with it; those already being destroyed, minimised or marked WS_EX_NOACTIVATE are passed over
  // as well.
  auto candidate = [&](OsWindowHandle handle) {
    const Window* window = Lookup(handle);
    return window && handle != leaving && !window->destroying &&
           window->top_level() && window->visible() && window->enabled() &&
           !window->minimized && !(window->ex_style & WS_EX_NOACTIVATE) &&
           !IsOwnedBy(handle, leaving);
  };
  OsWindowHandle next = 0;
  OsWindowHandle owner = GetOwner(leaving);
  // The owner comes first, so closing a dialog returns to the window that opened it. Otherwise the
  // front-most suitable window is taken, and with none left next stays 0, which deactivates the
  // application.
  if (owner && candidate(owner)) {
    next = owner;
  } else {
    for (OsWindowHandle handle : top_level_z_order_) {
      if (candidate(handle)) {
        next = handle;
        break;
      }
    }
  }
  ActivateInternal(next, WA_ACTIVE, true);
}

// Does not test whether the window is enabled or its root active; SetFocus does that. The handle
// changes before either message, so handlers already read the new focus.
void OsWindowTable::SetFocusInternal(OsWindowHandle handle) {
  OsWindowHandle old = focus_;
  if (old == handle)
    return;
  focus_ = handle;
  if (old && IsWindow(old))
    Send(old, WM_KILLFOCUS, handle, 0);
  // The handler of WM_KILLFOCUS may have moved the focus elsewhere. In that case this window is
  // not told that it gained something it no longer has.
  if (handle && IsWindow(handle) && focus_ == handle)
    Send(handle, WM_SETFOCUS, old, 0);
}

// Focus requires an active root, so this activates the root first if need be. A window that is
// disabled, or lies inside a disabled one, is refused.
bool OsWindowTable::SetFocus(OsWindowHandle handle) {
  if (!handle) {
    SetFocusInternal(0);
    return true;
  }
  Window* window = Lookup(handle);
  if (!window || window->message_only) {
    LOG(ERROR) << "no window " << handle << " to focus";
    return false;
  }
  for (const Window* w = window; w;
       w = w->parent ? Lookup(w->parent) : nullptr) {
    if (!w->enabled())
      return false;
  }
  OsWindowHandle root = GetRoot(handle);
  // DefaultProcedure focuses the root when it is activated; the call at the end then moves the
  // focus on to the requested window.
  if (root != active_) {
    if (!Activate(root))
      return false;
  }
  // Activation sent messages, so the window has to be confirmed again.
  if (!IsWindow(handle))
    return false;
  SetFocusInternal(handle);
  return true;
}

// Decides what a mouse press does to activation. True means that the press should go no further:
// the window is gone, message-only or disabled, or it asked for the click to be swallowed.
bool OsWindowTable::ClickActivate(OsWindowHandle handle,
                                  int hit_code,
                                  uint32_t mouse_message) {
  OsWindowHandle root = GetRoot(handle);
  Window* top = Lookup(root);
  if (!top || top->message_only)
    return true;
  bool disabled = false;
  // A disabled ancestor blocks its descendants, so the whole parent chain is checked.
  for (const Window* w = Lookup(handle); w;
       w = w->parent ? Lookup(w->parent) : nullptr) {
    if (!w->enabled())
      disabled = true;
  }
  if (disabled) {
    // The front-most enabled window owned by it (a modal dialog) comes
    // forward.
    for (OsWindowHandle candidate : top_level_z_order_) {
      const Window* owned = Lookup(candidate);
      if (owned && IsOwnedBy(candidate, root) && owned->visible() &&
          owned->enabled()) {
        ActivateInternal(candidate, WA_CLICKACTIVE, true);
        break;
      }
    }
    return true;
  }
  // Already active, or not to be activated by clicks: the press goes through without asking.
  if (active_ == root || (top->ex_style & WS_EX_NOACTIVATE))
    return false;
  // The clicked window is asked, not the root; DefaultProcedure passes the question up to the
  // parents. The low word of lparam carries the hit code, the high word the mouse message.
  OsLResult answer =
      Send(handle, WM_MOUSEACTIVATE, root,
           MakeLParam(hit_code, static_cast<int>(mouse_message)));
  if (!IsWindow(root))
    return true;
  if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) {
    // The handler may have hidden the root while answering.
    if (Lookup(root)->visible())
      ActivateInternal(root, WA_CLICKACTIVE, true);
  }
  return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
}

// An unknown window leaves the present capture in place. The new holder is recorded before the old
// one is told, so its handler already sees the change.
void OsWindowTable::SetCapture(OsWindowHandle handle) {
  if (!IsWindow(handle) || capture_ == handle)
    return;
  OsWindowHandle old = capture_;
  capture_ = handle;
  if (old && IsWindow(old))
    Send(old, WM_CAPTURECHANGED, 0, static_cast<OsLParam>(handle));
}

void OsWindowTable::ReleaseCapture() {
  OsWindowHandle old = capture_;
  if (!old)
    return;
  // Cleared before the message, so a handler that releases the capture again finds nothing to do.
  capture_ = 0;
  if (IsWindow(old))
    Send(old, WM_CAPTURECHANGED, 0, 0);
}

// The procedure chain -------------------------------------------------------

OsWindowProcedure OsWindowTable::SetProcedure(OsWindowHandle handle,
                                              OsWindowProcedure procedure) {
  // Returns the replaced procedure so that the new one can call it. Subclasses are kept separately
  // and go on running ahead of whichever procedure is set.
  Window* window = Lookup(handle);
  if (!window)
    return nullptr;
  return std::exchange(window->procedure, std::move(procedure));
}

// The pair of procedure and id identifies a subclass. Repeating a pair only updates its reference
// data and keeps its place; a new pair goes to the end of the list, which makes it the first to
// run.
bool OsWindowTable::SetSubclass(OsWindowHandle handle,
                                OsSubclassProcedure procedure,
                                uintptr_t subclass_id,
                                uintptr_t reference_data) {
  Window* window = Lookup(handle);
  if (!window || !procedure) {
    LOG(ERROR) << "no window " << handle << " or procedure to subclass with";
    return false;
  }
  for (auto& subclass : window->subclasses) {
    if (subclass->procedure == procedure && subclass->id == subclass_id) {
      subclass->reference_data = reference_data;
      return true;
    }
  }
  if (failures_.ShouldFail(OsFailingCall::kSetSubclass))
    return false;
  // Sends in progress work on their own copy of the chain, so the new subclass first takes part in
  // the next send.
  auto subclass = std::make_shared<Subclass>();
  subclass->procedure = procedure;
  subclass->id = subclass_id;
  subclass->reference_data = reference_data;
  window->subclasses.push_back(std::move(subclass));
  return true;
}

bool OsWindowTable::RemoveSubclass(OsWindowHandle handle,
                                   OsSubclassProcedure procedure,
                                   uintptr_t subclass_id) {
  Window* window = Lookup(handle);
  // False if the window is gone or the pair was not installed. Both procedure and id must match,
  // since one procedure may be installed several times.
  if (!window)
    return false;
  for (auto it = window->subclasses.begin(); it != window->subclasses.end();
       ++it) {
    if ((*it)->procedure == procedure && (*it)->id == subclass_id) {
      // A send in progress may still hold it: it skips removed entries.
      (*it)->removed = true;
      window->subclasses.erase(it);
      return true;
    }
  }
  return false;
}

bool OsWindowTable::GetSubclassData(OsWindowHandle handle,
                                    OsSubclassProcedure procedure,
                                    uintptr_t subclass_id,
                                    uintptr_t* reference_data) const {
  const Window* window = Lookup(handle);
  if (!window)
    return false;
  for (const auto& subclass : window->subclasses) {
    if (subclass->procedure == procedure && subclass->id == subclass_id) {
      // The pointer may be null when the caller only wants to know whether the subclass is
      // installed.
      if (reference_data)
        *reference_data = subclass->reference_data;
      return true;
    }
  }
  return false;
}

// Starts one trip down the chain. With A and then B installed, the frame holds B, A, and the
// window procedure comes after them.
OsLResult OsWindowTable::Dispatch(OsWindowHandle handle,
                                  uint32_t message,
                                  OsWParam wparam,
                                  OsLParam lparam) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  DispatchFrame frame;
  frame.window = handle;
  frame.chain.assign(window->subclasses.rbegin(), window->subclasses.rend());
  // The stack holds a pointer to a local variable, so push and pop have to stay paired within this
  // call. A nested send puts its own frame on top, and the outer one resumes when that is popped.
  dispatch_stack_.push_back(&frame);
  OsLResult result = DefSubclassProcedure(handle, message, wparam, lparam);
  dispatch_stack_.pop_back();
  return result;
}

// Called by Dispatch to start the chain and by a subclass to hand the message on. A subclass that
// does not call it ends the chain there, and its own result becomes the result of the send.
OsLResult OsWindowTable::DefSubclassProcedure(OsWindowHandle handle,
                                              uint32_t message,
                                              OsWParam wparam,
                                              OsLParam lparam) {
  // The frame applies only if the innermost send is for this window; a call for another window
  // goes directly to that window's procedure.
  if (!dispatch_stack_.empty() && dispatch_stack_.back()->window == handle) {
    DispatchFrame& frame = *dispatch_stack_.back();
    while (frame.next < frame.chain.size()) {
      // The local shared_ptr keeps the entry alive while it runs, even if it removes itself.
      std::shared_ptr<Subclass> subclass = frame.chain[frame.next++];
      if (subclass->removed)
        continue;
      return subclass->procedure(handle, message, wparam, lparam, subclass->id,
                                 subclass->reference_data);
    }
  }
  return CallProcedure(handle, message, wparam, lparam);
}

// The step behind the subclasses. It looks the window up anew, because a subclass may have
// destroyed it before passing the message on.
OsLResult OsWindowTable::CallProcedure(OsWindowHandle handle,
                                       uint32_t message,
                                       OsWParam wparam,
                                       OsLParam lparam) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  // A copy: the procedure may replace itself or destroy its window.
  OsWindowProcedure procedure = window->procedure;
  if (procedure)
    return procedure(handle, message, wparam, lparam);
  return DefaultProcedure(handle, message, wparam, lparam);
}

void OsWindowTable::LogMessage(OsWindowHandle window,
                               uint32_t message,
                               OsWParam wparam,
                               OsLParam lparam) {
  // Written before the message is handled, so entries appear in the order of sending. A depth of 0
  // marks an outermost send, and 1 one made from inside its handler.
  if (log_enabled_)
    log_.push_back({window, message, wparam, lparam, send_depth_});
}

// Switching the log off also discards what was collected, so entries have to be taken first.
void OsWindowTable::SetMessageLogEnabled(bool enabled) {
  log_enabled_ = enabled;
  if (!enabled)
    log_.clear();
}

std::vector<OsLoggedMessage> OsWindowTable::TakeMessageLog() {
  return std::exchange(log_, {});
}

// Runs the handlers before returning. A missing window gives 0, which cannot be told from a
// handler's answer of 0. Structures passed through lparam need to live only until this returns.
OsLResult OsWindowTable::Send(OsWindowHandle handle,
                              uint32_t message,
                              OsWParam wparam,
                              OsLParam lparam) {
  if (handle == HWND_BROADCAST) {
    Broadcast(message, wparam, lparam);
    return 0;
  }
  if (!IsWindow(handle))
    return 0;
  LogMessage(handle, message, wparam, lparam);
  ++send_depth_;
  OsLResult result = Dispatch(handle, message, wparam, lparam);
  --send_depth_;
  return result;
}

void OsWindowTable::Broadcast(uint32_t message,
                              OsWParam wparam,
                              OsLParam lparam) {
  // Reaches top-level windows only, neither children nor message-only windows. The copy allows
  // handlers to create, destroy or reorder windows; Send ignores those that have gone.
  std::vector<OsWindowHandle> windows = top_level_z_order_;
  for (OsWindowHandle window : windows)
    Send(window, message, wparam, lparam);
}

bool OsWindowTable::Post(OsWindowHandle handle,
                         uint32_t message,
                         OsWParam wparam,
                         OsLParam lparam) {
  // True means queued, not delivered: the window may be destroyed before the task runs. The
  // calling thread needs a task runner, as delivery happens through it.
  if (handle != HWND_BROADCAST && !IsWindow(handle)) {
    LOG(ERROR) << "no window " << handle << " to post to";
    return false;
  }
  if (!SingleThreadTaskRunner::HasCurrentDefault()) {
    LOG(ERROR) << "posting needs a thread with a task runner";
    return false;
  }
  if (failures_.ShouldFail(OsFailingCall::kPostMessage))
    return false;
  // Bound to a weak pointer, so the queued task does not depend on the table living until it runs.
  return SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&OsWindowTable::DeliverPosted, weak_factory_.GetWeakPtr(),
               handle, message, wparam, lparam));
}

void OsWindowTable::DeliverPosted(OsWindowHandle handle,
                                  uint32_t message,
                                  OsWParam wparam,
                                  OsLParam lparam) {
  // Send checks the handle again, so a message for a window destroyed since it was posted is
  // dropped. Whatever lparam points to has to last until then.
  Send(handle, message, wparam, lparam);
}

// Hooks -----------------------------------------------------------------------

OsHookHandle OsWindowTable::SetHook(int kind, OsHookProcedure procedure) {
  // Only the two low-level input hooks are supported, and an empty procedure is refused as well.
  if ((kind != WH_MOUSE_LL && kind != WH_KEYBOARD_LL) || !procedure) {
    LOG(ERROR) << "unsupported hook kind " << kind;
    return 0;
  }
  if (failures_.ShouldFail(OsFailingCall::kSetHook))
    return 0;
  auto hook = std::make_shared<HookRecord>();
  hook->handle = next_hook_++;
  hook->kind = kind;
  hook->procedure = std::move(procedure);
  hooks_.push_back(hook);
  return hook->handle;
}

// Marked before it is erased, because a pass in progress may still hold the record and has to skip
// it.
bool OsWindowTable::RemoveHook(OsHookHandle handle) {
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if ((*it)->handle == handle) {
      (*it)->removed = true;
      hooks_.erase(it);
      return true;
    }
  }
  return false;
}

bool OsWindowTable::HasHooks(int kind) const {
  for (const auto& hook : hooks_) {
    if (hook->kind == kind)
      return true;
  }
  return false;
}

// True when the chain answers with something other than 0. The pass works on a fixed list of
// hooks, so those added while it runs wait for the next event.
bool OsWindowTable::RunHooks(int kind, OsWParam wparam, OsLParam lparam) {
  HookFrame frame;
  for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
    if ((*it)->kind == kind)
      frame.chain.push_back(*it);
  }
  if (frame.chain.empty())
    return false;
  hook_stack_.push_back(&frame);
  // Calls the newest hook only; older ones run if it calls CallNextHook in turn.
  OsLResult result = CallNextHook(HC_ACTION, wparam, lparam);
  hook_stack_.pop_back();
  return result != 0;
}

OsLResult OsWindowTable::CallNextHook(int code,
                                      OsWParam wparam,
                                      OsLParam lparam) {
  // Outside a pass there is nothing to continue, so the answer is 0.
  if (hook_stack_.empty())
    return 0;
  HookFrame& frame = *hook_stack_.back();
  while (frame.next < frame.chain.size()) {
    // The shared record and the procedure are both copied, so a hook may remove itself while
    // running.
    std::shared_ptr<HookRecord> hook = frame.chain[frame.next++];
    if (hook->removed)
      continue;
    OsHookProcedure procedure = hook->procedure;
    return procedure(code, wparam, lparam);
  }
  return 0;
}

// Finding windows -----------------------------------------------------------

OsWindowHandle OsWindowTable::FindWindow(
    std::optional<std::string_view> class_name,
    std::optional<std::u16string_view> title) const {
  return FindWindowEx(0, 0, class_name, title);
}

// Searches one level: top-level windows, message-only windows, or the direct children of parent.
// An absent filter matches anything; class names ignore ASCII case, while titles must be equal
// exactly.
OsWindowHandle OsWindowTable::FindWindowEx(
    OsWindowHandle parent,
    OsWindowHandle after,
    std::optional<std::string_view> class_name,
    std::optional<std::u16string_view> title) const {
  const std::vector<OsWindowHandle>* list = &top_level_z_order_;
  if (parent == HWND_MESSAGE) {
    list = &message_only_;
  } else if (parent) {
    const Window* window = Lookup(parent);
    if (!window)
      return 0;
    list = &window->children;
  }
  auto it = list->begin();
  // Starts behind the given window, so passing the previous result steps through the matches one
  // by one. If that window is no longer in the list the answer is 0.
  if (after) {
    it = std::find(list->begin(), list->end(), after);
    if (it == list->end())
      return 0;
    ++it;
  }
  for (; it != list->end(); ++it) {
    const Window* window = Lookup(*it);
    if (!window)
      continue;
    if (class_name && !EqualsIgnoringCase(
                          window->window_class->window_class.name, *class_name))
      continue;
    if (title && window->title != *title)
      continue;
    return *it;
  }
  return 0;
}

// System menu -------------------------------------------------------------

void OsWindowTable::ResetSystemMenu(OsWindowHandle handle) {
  // Rebuilds the items from the style and state at this moment, discarding changes made by
  // EnableSystemMenuItem. Without WS_SYSMENU the map stays empty, and both item methods then
  // report the command as missing.
  Window* window = Lookup(handle);
  if (!window)
    return;
  window->system_menu.clear();
  if (!(window->style & WS_SYSMENU))
    return;
  auto state = [](bool enabled) { return enabled ? MF_ENABLED : MF_GRAYED; };
  // Restore is offered only to a minimised or maximised window, and sizing only to one that is
  // neither.
  bool sized = window->minimized || window->maximized;
  window->system_menu[SC_RESTORE] = state(sized);
  window->system_menu[SC_MOVE] = state(!window->maximized);
  window->system_menu[SC_SIZE] =
      state((window->style & WS_THICKFRAME) && !sized);
  window->system_menu[SC_MINIMIZE] =
      state((window->style & WS_MINIMIZEBOX) && !window->minimized);
  window->system_menu[SC_MAXIMIZE] =
      state((window->style & WS_MAXIMIZEBOX) && !window->maximized);
  window->system_menu[SC_CLOSE] =
      state(!(window->window_class->window_class.style & CS_NOCLOSE));
}

// Returns the item's earlier state, or -1 if the window or item does not exist. Since enabled is
// 0, a caller must compare with -1 and not test for zero.
int OsWindowTable::EnableSystemMenuItem(OsWindowHandle handle,
                                        uint32_t command,
                                        uint32_t flags) {
  Window* window = Lookup(handle);
  if (!window)
    return -1;
  auto it = window->system_menu.find(command);
  if (it == window->system_menu.end())
    return -1;
  int previous = static_cast<int>(it->second);
  // Other bits are dropped, so flags with neither of the two enable the item.
  it->second = flags & (MF_GRAYED | MF_DISABLED);
  return previous;
}

std::optional<uint32_t> OsWindowTable::GetSystemMenuItemState(
    OsWindowHandle handle,
    uint32_t command) const {
  const Window* window = Lookup(handle);
  if (!window)
    return std::nullopt;
  auto it = window->system_menu.find(command);
  if (it == window->system_menu.end())
    return std::nullopt;
  return it->second;
}

// Metrics, colours, cursor, keys ------------------------------------------

int OsWindowTable::GetSystemMetric(int index) const {
  // A stored value wins even for an index that is computed below, which lets SetSystemMetric
  // override screen sizes and monitor counts.
  auto it = metrics_.find(index);
  if (it != metrics_.end())
    return it->second;
  const OsMonitor& primary = displays_.primary();
  Rect virtual_screen = displays_.VirtualScreen();
  // Both sides of a resizable frame, 2 * (4 + 4) = 16 by default. The calls to itself end at once
  // because these two metrics are filled in by the constructor.
  int frame = 2 * (GetSystemMetric(SM_CXSIZEFRAME) +
                   GetSystemMetric(SM_CXPADDEDBORDER));
  switch (index) {
    case SM_CXSCREEN:
      return primary.bounds.width();
    case SM_CYSCREEN:
      return primary.bounds.height();
    case SM_CXFULLSCREEN:
      return primary.work_area.width();
    case SM_CYFULLSCREEN:
      return primary.work_area.height() - GetSystemMetric(SM_CYCAPTION);
    case SM_CXMAXTRACK:
      // A window may be dragged as large as all displays together plus its frame: a 1920 wide
      // virtual screen gives 1936.
      return virtual_screen.width() + frame;
    case SM_CYMAXTRACK:
      return virtual_screen.height() + frame;
    case SM_CXMAXIMIZED:
      return primary.work_area.width() + frame;
    case SM_CYMAXIMIZED:
      return primary.work_area.height() + frame;
    case SM_XVIRTUALSCREEN:
      return virtual_screen.x();
    case SM_YVIRTUALSCREEN:
      return virtual_screen.y();
    case SM_CXVIRTUALSCREEN:
      return virtual_screen.width();
    case SM_CYVIRTUALSCREEN:
      return virtual_screen.height();
    case SM_CMONITORS:
      return static_cast<int>(displays_.monitors().size());
  }
  return 0;
}

void OsWindowTable::SetSystemMetric(int index, int value) {
  metrics_[index] = value;
}

// An unknown index gives 0, the same value as black.
uint32_t OsWindowTable::GetSystemColor(int index) const {
  auto it = colors_.find(index);
  return it == colors_.end() ? 0 : it->second;
}

bool OsWindowTable::SetSystemColors(
    const std::vector<std::pair<int, uint32_t>>& colors) {
  // The whole list is checked before any colour changes, so one unknown index leaves the scheme
  // untouched.
  for (const auto& [index, value] : colors) {
    if (!colors_.count(index)) {
      LOG(ERROR) << "unknown system colour " << index;
      return false;
    }
  }
  // Keeps the low 24 bits: 0xFF112233 is stored as 0x112233.
  for (const auto& [index, value] : colors)
    colors_[index] = value & 0x00FFFFFF;
  Broadcast(WM_SYSCOLORCHANGE, 0, 0);
  return true;
}

int OsWindowTable::SetCursor(int cursor_id) {
  return std::exchange(cursor_, cursor_id);
}

// The top bit is set while the key is down, which makes the value negative, and bit 0 is the
// toggle state.
int16_t OsWindowTable::GetKeyState(int virtual_key) const {
  auto it = key_state_.find(virtual_key);
  return it == key_state_.end() ? int16_t{0} : it->second;
}

void OsWindowTable::SetKeyDown(int virtual_key, bool down) {
  // From 0, a press gives 0x8001, the release 0x0001, the next press 0x8000 and its release 0.
  // Repeated presses without a release leave the toggle bit alone.
  int16_t& state = key_state_[virtual_key & 0xFF];
  bool was_down = (state & static_cast<int16_t>(0x8000)) != 0;
  if (down && !was_down)
    state ^= 1;  // the toggle flips on each press
  state = static_cast<int16_t>(down ? (state | static_cast<int16_t>(0x8000))
                                    : (state & 1));
}

void OsWindowTable::NoteInput() {
  last_input_time_ = TickCount();
}

// Milliseconds since the table was built, unless a clock was supplied. The 32-bit value wraps
// after about 49.7 days, so differences should be taken in unsigned arithmetic.
uint32_t OsWindowTable::TickCount() const {
  if (tick_clock_)
    return tick_clock_();
  return static_cast<uint32_t>((TimeTicks::Now() - created_).InMilliseconds());
}

// An empty function brings back the real clock, because TickCount tests for one.
void OsWindowTable::SetTickClock(std::function<uint32_t()> clock) {
  tick_clock_ = std::move(clock);
}

// Decided by the root window, so a child is on the same monitor as its top-level window even if it
// lies beyond the edge.
OsMonitorHandle OsWindowTable::MonitorFromWindow(OsWindowHandle handle,
                                                 uint32_t flags) const {
  const Window* window = Lookup(GetRoot(handle));
  if (!window) {
    return flags == MONITOR_DEFAULTTONULL ? 0 : displays_.primary().handle;
  }
  // The parking place of a minimised window says nothing about its monitor, so the rectangle it
  // will return to is used.
  Rect rect = window->minimized ? window->normal_bounds : window->bounds;
  return displays_.MonitorFromRect(rect, flags);
}

// The default procedure -----------------------------------------------------

Rect OsWindowTable::ButtonBounds(const Window& window, int hit_code) const {
  // Screen coordinates, counted from the right edge inwards: close, maximise, minimise. For a
  // window from x 0 to 800 with a frame of 8 and buttons 36 wide, they start at 756, 720 and 684.
  // An empty rectangle means that there is no such button.
  int frame = FrameThickness(window);
  int caption = GetSystemMetric(SM_CYCAPTION);
  int button = GetSystemMetric(SM_CXSIZE);
  int top = window.bounds.y() + frame;
  int right = window.bounds.right() - frame;
  if ((window.style & WS_CAPTION) != WS_CAPTION || !(window.style & WS_SYSMENU))
    return Rect();
  // Either box style reserves both places, so the minimise button stays third from the right even
  // without a maximise box.
  bool boxes = window.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  switch (hit_code) {
    case HTCLOSE:
      return Rect(right - button, top, button, caption);
    case HTMAXBUTTON:
      return boxes ? Rect(right - 2 * button, top, button, caption) : Rect();
    case HTMINBUTTON:
      return boxes ? Rect(right - 3 * button, top, button, caption) : Rect();
    case HTSYSMENU:
      return Rect(window.bounds.x() + frame, top,
                  GetSystemMetric(SM_CXSMICON) + 8, caption);
  }
  return Rect();
}

// The order of the tests decides overlaps: client area, minimised window, resize edges, buttons,
// caption, and finally border. It reads the record without sending messages.
OsLResult OsWindowTable::HitTestFrame(OsWindowHandle handle,
                                      const Point& point) {
  const Window* window = Lookup(handle);
  if (!window || !window->bounds.Contains(point))
    return HTNOWHERE;
  if (window->client.Contains(point))
    return HTCLIENT;
  // A minimised window is all caption outside its client area, which is empty by default.
  if (window->minimized)
    return HTCAPTION;
  const Rect& bounds = window->bounds;
  int frame = FrameThickness(*window);
  bool resizable = (window->style & WS_THICKFRAME) && !window->maximized;
  if (resizable) {
    // Right and bottom are exclusive: with a right edge at 800 and a frame of 8, x from 792 to 799
    // is on the right edge.
    bool left = point.x() < bounds.x() + frame;
    bool right = point.x() >= bounds.right() - frame;
    bool top = point.y() < bounds.y() + frame;
    bool bottom = point.y() >= bounds.bottom() - frame;
    bool near_left = point.x() < bounds.x() + kResizeCornerSize;
    bool near_right = point.x() >= bounds.right() - kResizeCornerSize;
    bool near_top = point.y() < bounds.y() + kResizeCornerSize;
    bool near_bottom = point.y() >= bounds.bottom() - kResizeCornerSize;
    if (top || bottom || left || right) {
      // A corner reaches 16 pixels along each edge, further than the frame is thick. In a window
      // at the origin, (12, 3) is on the top edge and within 16 of the left, so it counts as the
      // top-left corner.
      if ((top && near_left) || (left && near_top))
        return HTTOPLEFT;
      if ((top && near_right) || (right && near_top))
        return HTTOPRIGHT;
      if ((bottom && near_left) || (left && near_bottom))
        return HTBOTTOMLEFT;
      if ((bottom && near_right) || (right && near_bottom))
        return HTBOTTOMRIGHT;
      if (top)
        return HTTOP;
      if (bottom)
        return HTBOTTOM;
      // Corners, top and bottom have been handled, so the point is on the left or the right edge.
      return left ? HTLEFT : HTRIGHT;
    }
  }
  for (int code : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON, HTSYSMENU}) {
    Rect button = ButtonBounds(*window, code);
    if (!button.IsEmpty() && button.Contains(point))
      return code;
  }
  if ((window->style & WS_CAPTION) == WS_CAPTION &&
      point.y() < bounds.y() + frame + GetSystemMetric(SM_CYCAPTION) &&
      point.y() >= bounds.y() + frame)
    return HTCAPTION;
  return HTBORDER;
}

OsLResult OsWindowTable::HandleSystemCommand(OsWindowHandle handle,
                                             OsWParam wparam,
                                             OsLParam /*lparam*/) {
  // The low bits of wparam carry extra information, such as the hit code in SC_MOVE | HTCAPTION,
  // and have to be masked off before the comparison.
  uint32_t command = static_cast<uint32_t>(wparam) & kSystemCommandMask;
  switch (command) {
    case SC_MINIMIZE:
      Show(handle, SW_MINIMIZE);
      break;
    case SC_MAXIMIZE:
      Show(handle, SW_MAXIMIZE);
      break;
    case SC_RESTORE:
      Show(handle, SW_RESTORE);
      break;
    case SC_CLOSE:
      Send(handle, WM_CLOSE, 0, 0);
      break;
    case SC_MOVE:
      RunSizeMoveLoop(handle, 0);
      break;
    case SC_SIZE: {
      // The low four bits name the edge to drag. A plain SC_SIZE leaves 0 there, which lies
      // outside the range and does nothing.
      int edge = static_cast<int>(wparam & 0x000F);
      if (edge >= WMSZ_LEFT && edge <= WMSZ_BOTTOMRIGHT)
        RunSizeMoveLoop(handle, edge);
      break;
    }
  }
  return 0;
}

void OsWindowTable::SetSizeMovePath(OsSizeMovePath path) {
  size_move_path_ = std::move(path);
}

// Plays back a prepared path in place of live mouse input. An edge of 0 moves the window and other
// values drag that edge. Each offset counts from the starting rectangle, not from the previous
// step: from x 100, offsets 10 and 30 lead to 110 and then 130.
void OsWindowTable::RunSizeMoveLoop(OsWindowHandle handle, int edge) {
  Window* window = Lookup(handle);
  // The flag refuses a second loop started from a handler of the first.
  if (!window || window->minimized || window->maximized || in_size_move_)
    return;
  if (edge && !(window->style & WS_THICKFRAME))
    return;
  std::vector<Point> offsets;
  if (size_move_path_ && size_move_path_->window == handle)
    offsets = std::move(size_move_path_->offsets);
  // Dropped even if it was meant for another window, so a path serves at most one loop.
  size_move_path_.reset();

  in_size_move_ = true;
  Send(handle, WM_ENTERSIZEMOVE, 0, 0);
  OsMinMaxInfo info;
  if (edge)
    info = QueryMinMaxInfo(handle);
  // The messages above may have moved or destroyed the window, so the starting rectangle is read
  // only now. It then stays fixed for the whole loop.
  window = Lookup(handle);
  Rect start = window ? window->bounds : Rect();
  for (const Point& offset : offsets) {
    if (!IsWindow(handle))
      break;
    int64_t left = start.x();
    int64_t top = start.y();
    int64_t right = start.right();
    int64_t bottom = start.bottom();
    if (!edge) {
      left += offset.x();
      right += offset.x();
      top += offset.y();
      bottom += offset.y();
      OsRect rect{ClampCoordinate(left), ClampCoordinate(top),
                  ClampCoordinate(right), ClampCoordinate(bottom)};
      // The handler may edit the rectangle, and its version is the one applied.
      Send(handle, WM_MOVING, 0, reinterpret_cast<OsLParam>(&rect));
      SetPositionInternal(handle, 0, FromOsRect(rect),
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, false);
      continue;
    }
    bool moves_left =
        edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool moves_right =
        edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool moves_top =
        edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool moves_bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT ||
                        edge == WMSZ_BOTTOMRIGHT;
    if (moves_left)
      left += offset.x();
    if (moves_right)
      right += offset.x();
    if (moves_top)
      top += offset.y();
    if (moves_bottom)
      bottom += offset.y();
    // The track sizes hold the moving edge back.
    int64_t min_width = std::max(0, info.min_track_size.x);
    int64_t min_height = std::max(0, info.min_track_size.y);
    int64_t max_width = std::max<int64_t>(min_width, info.max_track_size.x);
    int64_t max_height = std::max<int64_t>(min_height, info.max_track_size.y);
    // The opposite edge stays put: dragging the left edge of a window from 100 to 300 by 150 would
    // leave a width of 50, which a minimum of 136 corrects, so the left edge stops at 300 - 136 =
    // 164.
    int64_t width = std::clamp(right - left, min_width, max_width);
    int64_t height = std::clamp(bottom - top, min_height, max_height);
    if (moves_left)
      left = right - width;
    else
      right = left + width;
    if (moves_top)
      top = bottom - height;
    else
      bottom = top + height;
    OsRect rect{ClampCoordinate(left), ClampCoordinate(top),
                ClampCoordinate(right), ClampCoordinate(bottom)};
    Send(handle, WM_SIZING, static_cast<OsWParam>(edge),
         reinterpret_cast<OsLParam>(&rect));
    SetPositionInternal(handle, 0, FromOsRect(rect),
                        SWP_NOZORDER | SWP_NOACTIVATE, false);
  }
  // Sent before the flag is cleared, so a handler of this message cannot start another loop. If
  // the window has gone, Send ignores it.
  Send(handle, WM_EXITSIZEMOVE, 0, 0);
  in_size_move_ = false;
}

// The end of the chain, and the place where many messages get their effect: it stores titles,
// computes client areas, and turns input into commands. A procedure that neither handles a message
// nor passes it here switches that effect off.
OsLResult OsWindowTable::DefaultProcedure(OsWindowHandle handle,
                                          uint32_t message,
                                          OsWParam wparam,
                                          OsLParam lparam) {
  Window* window = Lookup(handle);
  if (!window)
    return 0;
  switch (message) {
    case WM_NCCREATE:
      return 1;
    case WM_NCCALCSIZE: {
      if (!lparam)
        return 0;
      // The wparam tells which structure lparam points to; in both forms the window rectangle is
      // replaced in place by the client rectangle.
      if (wparam) {
        auto* calc = reinterpret_cast<OsNcCalcSizeParams*>(lparam);
        Rect proposed = FromOsRect(calc->rects[0]);
        calc->rects[0] = ToOsRect(FrameInsetsClient(*window, proposed));
      } else {
        auto* rect = reinterpret_cast<OsRect*>(lparam);
        *rect = ToOsRect(FrameInsetsClient(*window, FromOsRect(*rect)));
      }
      return 0;
    }
    case WM_NCHITTEST:
      return HitTestFrame(handle,
                          Point(XFromLParam(lparam), YFromLParam(lparam)));
    case WM_GETMINMAXINFO: {
      if (!lparam)
        return 0;
      auto* info = reinterpret_cast<OsMinMaxInfo*>(lparam);
      // Only limits that were set replace the caller's defaults, so a minimum alone leaves the
      // maximum as it was.
      if (window->min_size) {
        info->min_track_size = {window->min_size->width(),
                                window->min_size->height()};
      }
      if (window->max_size) {
        info->max_track_size = {window->max_size->width(),
                                window->max_size->height()};
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      if (!lparam)
        return 0;
      auto* pos = reinterpret_cast<OsWindowPos*>(lparam);
      // Track sizes do not apply to minimised windows, children or popups without a resizable
      // frame, nor when the size is not changing.
      if ((pos->flags & SWP_NOSIZE) || window->minimized ||
          !window->top_level() ||
          !((window->style & WS_THICKFRAME) || !(window->style & WS_POPUP)))
        return 0;
      // Sends WM_GETMINMAXINFO, after which the window pointer is not used again; the structure
      // behind pos belongs to the caller and remains usable.
      OsMinMaxInfo info = QueryMinMaxInfo(handle);
      int min_width = std::max(0, info.min_track_size.x);
      int min_height = std::max(0, info.min_track_size.y);
      pos->cx = std::clamp(pos->cx, min_width,
                           std::max(min_width, info.max_track_size.x));
      pos->cy = std::clamp(pos->cy, min_height,
                           std::max(min_height, info.max_track_size.y));
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      if (!lparam)
        return 0;
      auto* pos = reinterpret_cast<OsWindowPos*>(lparam);
      Rect client = ToParentClient(*window, window->client);
      // WM_MOVE and WM_SIZE come from here, so a procedure that keeps WM_WINDOWPOSCHANGED to
      // itself does not receive them on later changes. The position is relative to the parent's
      // client area.
      if (!(pos->flags & SWP_NOCLIENTMOVE))
        Send(handle, WM_MOVE, 0, MakeLParam(client.x(), client.y()));
      window = Lookup(handle);
      if (window && !(pos->flags & SWP_NOCLIENTSIZE)) {
        int kind = window->minimized   ? SIZE_MINIMIZED
                   : window->maximized ? SIZE_MAXIMIZED
                                       : SIZE_RESTORED;
        Send(handle, WM_SIZE, static_cast<OsWParam>(kind),
             MakeLParam(window->client.width(), window->client.height()));
      }
      return 0;
    }
    case WM_CLOSE:
      // A procedure that wants to keep its window, say to ask about unsaved work, handles WM_CLOSE
      // without passing it on.
      Destroy(handle);
      return 0;
    case WM_SYSCOMMAND:
      return HandleSystemCommand(handle, wparam, lparam);
    case WM_NCLBUTTONDOWN: {
      // A press on the caption starts a move and one on an edge starts a resize. Edge codes are in
      // the same order as the WMSZ values, which start at 1: HTLEFT gives 1 and the code after it,
      // HTRIGHT, gives 2.
      int hit = static_cast<int>(wparam);
      if (hit == HTCAPTION)
        Send(handle, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
      else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
        Send(handle, WM_SYSCOMMAND, SC_SIZE + (hit - HTLEFT + 1), lparam);
      return 0;
    }
    case WM_NCLBUTTONUP: {
      int hit = static_cast<int>(wparam);
      // Buttons act on release. ButtonBounds is empty for codes that are no button and for buttons
      // the style does not provide, so those releases are ignored.
      if (ButtonBounds(*window, hit).IsEmpty())
        return 0;
      if (hit == HTCLOSE) {
        Send(handle, WM_SYSCOMMAND, SC_CLOSE, lparam);
      } else if (hit == HTMINBUTTON && (window->style & WS_MINIMIZEBOX)) {
        Send(handle, WM_SYSCOMMAND, SC_MINIMIZE, lparam);
      } else if (hit == HTMAXBUTTON && (window->style & WS_MAXIMIZEBOX)) {
        Send(handle, WM_SYSCOMMAND,
             window->maximized ? SC_RESTORE : SC_MAXIMIZE, lparam);
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      // A double click on the caption toggles: a maximised or minimised window is restored, and
      // any other is maximised.
      if (static_cast<int>(wparam) == HTCAPTION &&
          (window->style & WS_MAXIMIZEBOX)) {
        Send(handle, WM_SYSCOMMAND,
             window->maximized || window->minimized ? SC_RESTORE : SC_MAXIMIZE,
             lparam);
      }
      return 0;
    case WM_NCRBUTTONUP:
    case WM_RBUTTONUP: {
      OsLParam point = lparam;
      // The client message carries client coordinates while WM_CONTEXTMENU expects screen
      // coordinates. The non-client message is in screen coordinates already.
      if (message == WM_RBUTTONUP) {
        Point screen = ClientToScreen(
            handle, Point(XFromLParam(lparam), YFromLParam(lparam)));
        point = MakeLParam(screen.x(), screen.y());
      }
      Send(handle, WM_CONTEXTMENU, handle, point);
      return 0;
    }
    case WM_CONTEXTMENU:
      // Passed up until a window handles it; wparam still names the window that was clicked.
      if (window->parent)
        return Send(window->parent, WM_CONTEXTMENU, wparam, lparam);
      return 0;
    case WM_SYSKEYDOWN:
      if (static_cast<int>(wparam) == VK_F4 && window->top_level())
        Send(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_MOUSEACTIVATE:
      if (window->parent) {
        // A parent's nonzero answer is final, so a container can decide for its children. Without
        // one, the window accepts activation.
        OsLResult parent_answer =
            Send(window->parent, WM_MOUSEACTIVATE, wparam, lparam);
        if (parent_answer)
          return parent_answer;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR: {
      // Parents are asked first and may set the cursor themselves; 1 stops further handling.
      if (window->parent && Send(window->parent, WM_SETCURSOR, wparam, lparam))
        return 1;
      window = Lookup(handle);
      if (!window)
        return 0;
      // Read as a signed 16-bit value because hit codes can be negative.
      int hit = static_cast<int16_t>(LowWord(static_cast<uint64_t>(lparam)));
      switch (hit) {
        case HTCLIENT:
          SetCursor(window->window_class->window_class.cursor);
          break;
        case HTLEFT:
        case HTRIGHT:
          SetCursor(IDC_SIZEWE);
          break;
        case HTTOP:
        case HTBOTTOM:
          SetCursor(IDC_SIZENS);
          break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          SetCursor(IDC_SIZENWSE);
          break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          SetCursor(IDC_SIZENESW);
          break;
        default:
          SetCursor(IDC_ARROW);
      }
      return 1;
    }
    case WM_APPCOMMAND:
      if (window->parent)
        return Send(window->parent, WM_APPCOMMAND, wparam, lparam);
      return 0;
    case WM_ACTIVATE:
      // The default way the focus follows activation. A minimised window can become active but
      // gets no focus.
      if (LowWord(wparam) != WA_INACTIVE && !window->minimized)
        SetFocusInternal(handle);
      return 0;
    case WM_NCACTIVATE:
      return 1;
    case WM_SETTEXT:
      window->title = std::u16string(MessageText(lparam));
      return 1;
    case WM_GETTEXTLENGTH:
      return static_cast<OsLResult>(window->title.size());
    case WM_GETTEXT: {
      if (!lparam || wparam == 0)
        return 0;
      // The wparam is the buffer size in characters including the terminating zero: for "Hello"
      // and a size of 4, "Hel" is copied and 3 returned.
      size_t count = std::min<size_t>(window->title.size(), wparam - 1);
      auto* buffer = reinterpret_cast<char16_t*>(lparam);
      std::memcpy(buffer, window->title.data(), count * sizeof(char16_t));
      buffer[count] = 0;
      return static_cast<OsLResult>(count);
    }
    case WM_QUERYENDSESSION:
      return 1;
    case WM_SETICON: {
      // Also guards the array, which has just the two entries these constants index.
      if (wparam != ICON_SMALL && wparam != ICON_BIG)
        return 0;
      const OsLParam previous = window->icons[wparam];
      window->icons[wparam] = lparam;
      return previous;
    }
    case WM_GETICON:
      return wparam == ICON_SMALL || wparam == ICON_BIG ? window->icons[wparam]
                                                        : 0;
  }
  return 0;
}

// Displays ------------------------------------------------------------------

void OsWindowTable::OnDisplaysChanged(const std::vector<OsMonitor>& removed) {
  // Runs in four steps: windows left off every monitor are brought to the primary one, maximised
  // windows are fitted to their work area, scale changes are announced, and finally
  // WM_DISPLAYCHANGE goes to the top-level windows.
  const OsMonitor& primary = displays_.primary();
  std::vector<OsWindowHandle> windows = top_level_z_order_;
  for (OsWindowHandle handle : windows) {
    Window* window = Lookup(handle);
    if (!window)
      continue;
    // For a minimised or maximised window, the rectangle it would be restored to decides whether
    // it still lies on a monitor.
    bool sized = window->minimized || window->maximized;
    Rect rect = sized ? window->normal_bounds : window->bounds;
    if (displays_.MonitorFromRect(rect, MONITOR_DEFAULTTONULL))
      continue;
    // Off every remaining monitor: keep the offset from the work area of the
    // monitor it was on, within the primary's work area.
    Point old_origin = primary.work_area.origin();
    // The first removed monitor that the window touched supplies the reference point; without a
    // match the primary work area does.
    for (const OsMonitor& gone : removed) {
      if (gone.bounds.Intersects(rect)) {
        old_origin = gone.work_area.origin();
        break;
      }
    }
    const Rect& work = primary.work_area;
    int width = std::min(rect.width(), work.width());
    int height = std::min(rect.height(), work.height());
    // With the lost work area starting at x 1920, a window at 2020 was 100 in, so on a primary
    // work area starting at 0 it goes to 100.
    int x = work.x() + (rect.x() - old_origin.x());
    int y = work.y() + (rect.y() - old_origin.y());
    // The width was limited to the work area above, so the upper bound is not below the lower one.
    x = std::clamp(x, work.x(), work.right() - width);
    y = std::clamp(y, work.y(), work.bottom() - height);
    Rect moved(x, y, width, height);
    if (window->minimized) {
      // The window stays minimised; only the place it will return to is changed, so no message is
      // needed.
      window->normal_bounds = moved;
    } else if (window->maximized) {
      window->normal_bounds = moved;
      window->bounds = moved;  // so the maximised bounds follow this monitor
      SetPositionInternal(handle, 0, MaximizedBounds(handle),
                          SWP_NOZORDER | SWP_NOACTIVATE, false);
    } else {
      SetPositionInternal(handle, 0, moved, SWP_NOZORDER | SWP_NOACTIVATE,
                          false);
    }
  }
  // Maximised windows follow a changed work area.
  windows = top_level_z_order_;
  for (OsWindowHandle handle : windows) {
    Window* window = Lookup(handle);
    if (!window || !window->maximized)
      continue;
    Rect maximized = MaximizedBounds(handle);
    // MaximizedBounds sent a message, so the window is confirmed first. Windows already in the
    // right place are left alone.
    if (IsWindow(handle) && GetWindowRect(handle) != maximized) {
      SetPositionInternal(handle, 0, maximized, SWP_NOZORDER | SWP_NOACTIVATE,
                          false);
    }
  }
  // Windows on a monitor whose scale changed hear of it.
  std::map<OsMonitorHandle, int> old_dpi = std::move(monitor_dpi_);
  // A moved-from map has unspecified contents, so it is cleared before being refilled.
  monitor_dpi_.clear();
  for (const OsMonitor& monitor : displays_.monitors())
    monitor_dpi_[monitor.handle] = monitor.dpi();
  windows = top_level_z_order_;
  for (OsWindowHandle handle : windows) {
    OsMonitorHandle monitor_handle =
        MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST);
    auto old_it = old_dpi.find(monitor_handle);
    int dpi = monitor_dpi_[monitor_handle];
    // A monitor without an earlier scale gives nothing to compare with, so its windows get no
    // message.
    if (old_it == old_dpi.end() || old_it->second == dpi)
      continue;
    Rect rect = GetWindowRect(handle);
    // From 96 to 144 the factor is 1.5, so an 800 by 600 window is offered 1200 by 900 with the
    // same top-left corner. It is a suggestion only: the window has to apply it itself in its
    // handler.
    double factor = static_cast<double>(dpi) / old_it->second;
    OsRect suggested{
        rect.x(), rect.y(),
        ClampCoordinate(rect.x() + std::lround(rect.width() * factor)),
        ClampCoordinate(rect.y() + std::lround(rect.height() * factor))};
    Send(handle, WM_DPICHANGED, MakeWParam(dpi, dpi),
         reinterpret_cast<OsLParam>(&suggested));
  }
  // Read anew, since the handlers above have run in the meantime. The 32 in the broadcast is the
  // colour depth that WM_DISPLAYCHANGE carries in wparam.
  const OsMonitor& now_primary = displays_.primary();
  Broadcast(
      WM_DISPLAYCHANGE, 32,
      MakeLParam(now_primary.bounds.width(), now_primary.bounds.height()));
}

}  // namespace engine
