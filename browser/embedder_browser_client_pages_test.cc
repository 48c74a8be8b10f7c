// EmbedderBrowserClient's page hooks without renderers: which sites may
// share a renderer, the preference defaults and the native theme's part in
// them, which navigations get the archive-aware file factory, and the order
// of the navigation throttle slots.
#include <memory>
#include <string>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "browser/net/vpak_file_url_loader.h"
#include "common/embedder_schemes.h"
#include "engine/base/command_line.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/named_threads.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/navigation_throttle.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/engine_web_preferences.h"
#include "engine/views/engine_native_theme.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;

// SitePrivilege looks only at the text before the first colon, so each ordinary case reaches
// kStandard by its own path: "https" and "file" are schemes other than the extension one, while
// ":no-scheme" has its colon at position 0 and is never compared with a scheme. Both extension
// forms, with a host and without, must give kExtension.
TEST(EmbedderBrowserClientPagesTest, ExtensionAndOrdinarySitesNeverShare) {
  EmbedderBrowserClient client;
  struct Case {
    std::string site;
    bool suitable;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"file:", true},
      {"data:", true},
      // Nothing that parses as a site is an ordinary one.
      {"", true},
      {":no-scheme", true},
      {std::string(kExtensionScheme) + "://abcdef", false},
      {std::string(kExtensionScheme) + ":", false},
  };
  for (const Case& c : cases) {
    // The process id has no influence on the result: RendererPrivilege answers kStandard for every
    // id, so the site alone decides.
    EXPECT_EQ(client.IsSuitableProcessForSite(1, c.site), c.suitable)
        << c.site;
  }
}

TEST(EmbedderBrowserClientPagesTest, PreferenceDefaultsFollowTheTheme) {
  EmbedderBrowserClient client;
  // OverrideWebPreferences reads the theme through this same accessor, so what the loop sets on
  // the instance reaches the client without being passed to it.
  engine::EngineNativeTheme* theme = engine::GetNativeThemeInstance();
  struct Case {
    bool dark;
    bool forced_colors;
    engine::PreferredColorScheme scheme;
  };
  const Case cases[] = {
      {false, false, engine::PreferredColorScheme::kLight},
      {true, false, engine::PreferredColorScheme::kDark},
      // Forced colours are never dark to pages: they come from the
      // high-contrast scheme.
      {true, true, engine::PreferredColorScheme::kLight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dark << c.forced_colors);
    theme->set_system_dark_mode(c.dark);
    theme->SetForcedColors(c.forced_colors, false);
    // Each case starts from a fresh structure, so that a value written for the previous case
    // cannot satisfy the checks of this one.
    engine::EngineWebPreferences preferences;
    // Members the runtime chooses start from their opposites.
    preferences.javascript_enabled = false;
    preferences.plugins_enabled = false;
    preferences.allow_running_insecure_content = true;
    preferences.default_maximum_page_scale_factor = 5.0;
    // There is no page behind this call: the checks below are about what the client sets itself.
    // Page options, where a record is found, are applied after these defaults and may replace
    // them.
    client.OverrideWebPreferences(nullptr, &preferences);
    EXPECT_TRUE(preferences.javascript_enabled);
    EXPECT_TRUE(preferences.web_security_enabled);
    EXPECT_TRUE(preferences.plugins_enabled);
    EXPECT_FALSE(preferences.allow_running_insecure_content);
    EXPECT_TRUE(preferences.webgl1_enabled && preferences.webgl2_enabled);
    // Build fuse 7 is on in a development build.
    EXPECT_TRUE(preferences.allow_file_access_from_file_urls);
    // Both file URL preferences take their value from one fuse lookup, so they are on or off
    // together.
    EXPECT_TRUE(preferences.allow_universal_access_from_file_urls);
    EXPECT_EQ(preferences.default_minimum_page_scale_factor, 1.0);
    // The maximum started at 5.0, so 1.0 here shows that the hook wrote it. With the minimum at
    // 1.0 too, the page scale has no range left.
    EXPECT_EQ(preferences.default_maximum_page_scale_factor, 1.0);
    EXPECT_EQ(preferences.forced_colors, c.forced_colors);
    // In the third case the system is dark and forced colours are on: ShouldUseDarkColors must
    // then be false for the hook to choose kLight.
    EXPECT_EQ(preferences.preferred_color_scheme, c.scheme);
  }
  // The theme instance outlives this test. Without the reset, the dark mode and forced colours of
  // the last case would carry over into later tests in the same process.
  theme->ResetForTesting();
}

TEST(EmbedderBrowserClientPagesTest, OnlyFileNavigationsGetTheArchiveLoader) {
  engine::test::TaskEnvironment task_environment;
  engine::Thread io_thread("IO");
  // An assertion rather than an expectation: the file case needs a running IO thread's task
  // runner, so going on without one would be pointless.
  ASSERT_TRUE(io_thread.StartWithOptions(
      {.message_pump_type = engine::MessagePumpType::kIO}));
  EmbedderBrowserClient client;
  {
    // The factory is built on whatever runner GetTaskRunnerForRole finds for kIO. This object
    // provides it for the enclosing block only, which lets the last expectation run without one.
    engine::ScopedThreadRole io_role(engine::ThreadRole::kIO,
                                     io_thread.task_runner());
    const std::string schemes[] = {"file", "ftp", "blob",
                                   std::string(kExtensionScheme)};
    for (const std::string& scheme : schemes) {
      engine::scoped_refptr<engine::UrlLoaderFactory> factory =
          client.CreateNavigationLoaderFactory(scheme, 1,
                                               engine::FileReadPolicy());
      // A dynamic_cast of a null pointer gives null, so this one comparison works for schemes that
      // get no factory as well as for "file".
      EXPECT_EQ(dynamic_cast<VpakFileUrlLoaderFactory*>(factory.get()) !=
                    nullptr,
                scheme == "file")
          << scheme;
      // The cast above cannot tell a missing factory from one of another type; for the other
      // schemes there must be none at all.
      if (scheme != "file") {
        EXPECT_FALSE(factory) << scheme;
      }
    }
  }
  // Without an IO thread to stream on, nothing is made: the engine's own
  // loader (which fails the same way) answers.
  EXPECT_FALSE(client.CreateNavigationLoaderFactory("file", 1,
                                                    engine::FileReadPolicy()));
  // The thread stops only after the role has been given up, so no lookup can return the runner of
  // a stopped thread.
  io_thread.Stop();
}

// The main process's own command line for one test, restored afterwards.
class ScopedProcessCommandLine {
 public:
  explicit ScopedProcessCommandLine(const std::vector<std::string>& argv) {
    if (engine::ProcessCommandLine::InitializedForCurrentProcess()) {
      // The arguments are copied out before Reset, since the destructor needs them to rebuild the
      // command line.
      saved_ = engine::ProcessCommandLine::ForCurrentProcess()->argv();
      engine::ProcessCommandLine::Reset();
    }
    Init(argv);
  }
  ~ScopedProcessCommandLine() {
    engine::ProcessCommandLine::Reset();
    // If no command line was initialized before, nothing was saved, and the process is left
    // without one again.
    if (!saved_.empty())
      Init(saved_);
  }

 private:
  static void Init(const std::vector<std::string>& argv) {
    // The pointers borrow the characters of the strings in argv, which must stay unchanged until
    // Init returns.
    std::vector<const char*> pointers;
    for (const std::string& argument : argv)
      pointers.push_back(argument.c_str());
    engine::ProcessCommandLine::Init(int(pointers.size()), pointers.data());
  }

  std::vector<std::string> saved_;
};

TEST(EmbedderBrowserClientPagesTest, ChildrenThatLoadUrlsGetTheSchemeSwitches) {
  // The unrelated switch is there to show that the client copies chosen switches and not the whole
  // command line.
  ScopedProcessCommandLine main_line(
      {"/opt/app/vornelle", "--standard-schemes=app,media",
       "--secure-schemes=app", "--unrelated=1"});
  EmbedderBrowserClient client;
  struct Case {
    std::string type;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> copied = {"--standard-schemes=app,media",
                                           "--secure-schemes=app"};
  const Case cases[] = {
      {"renderer", copied},
      {"utility", copied},
      {"gpu-process", {}},
  };
  for (const Case& c : cases) {
    engine::ProcessCommandLine child(
        engine::NativePath("/opt/app/vornelle"));
    child.AppendSwitchASCII("type", c.type);
    client.AppendExtraCommandLineSwitches(&child, 7);
    // The child's first two arguments are its program and the type switch set above; what follows
    // them was added by the client.
    std::vector<std::string> added(child.argv().begin() + 2,
                                   child.argv().end());
    EXPECT_EQ(added, c.expected) << c.type;
  }
}

TEST(EmbedderBrowserClientPagesTest, FrameInterfaceSlotsInTheirOrder) {
  EmbedderBrowserClient client;
  EmbedderBrowserClient::FrameInterfaceSlots& slots =
      client.frame_interface_slots();
  const auto binder = engine::BindRepeating(
      [](engine::RenderFrameHost*, engine::ipc::ScopedEndpoint) {});
  // A slot without a name or a binder registers nothing.
  slots.autofill_driver = {"vornelle.test.Autofill", {}};
  slots.print_manager_host = {"", binder};
  slots.document_viewer_host = {"vornelle.test.Viewer", binder};
  slots.frame_utility = {"vornelle.test.FrameUtility", binder};
  // This slot is complete, yet its name is missing from the lists below: neither frame is a
  // primary main frame, and no page options let sub-frames reach the main script.
  slots.renderer_ipc = {"vornelle.test.RendererIpc", binder};
  slots.badge_service = {"vornelle.test.Badge", binder};
  slots.network_hints = {"vornelle.test.NetworkHints", binder};
  int extension_calls = 0;
  slots.extension_frame_binders = engine::BindRepeating(
      [](int* calls, engine::RenderFrameHost*,
         engine::FrameInterfaceBinderMap*) { ++*calls; },
      &extension_calls);

  // Frames that are no contents' primary main frame: one without a
  // contents, and one of a contents without a page.
  engine::WebContents contents;
  engine::RenderFrameHost detached(90001, 1, nullptr);
  // The contents is declared before the frame that points to it, and so is destroyed after it.
  engine::RenderFrameHost of_pageless(90001, 2, &contents);
  for (engine::RenderFrameHost* frame : {&detached, &of_pageless}) {
    engine::FrameInterfaceBinderMap associated;
    client.RegisterFrameAssociatedBinders(frame, &associated);
    // ElementsAre checks the order as well as the names. The order is that of the AddSlot calls,
    // not that of the assignments above.
    EXPECT_THAT(associated.GetNames(),
                ElementsAre("vornelle.test.FrameUtility",
                            "vornelle.test.Viewer"));
    engine::FrameInterfaceBinderMap binders;
    client.RegisterFrameBinders(frame, &binders);
    EXPECT_THAT(binders.GetNames(),
                ElementsAre("vornelle.test.NetworkHints", "vornelle.test.Badge"));
  }
  // Neither shows an extension page.
  EXPECT_EQ(extension_calls, 0);
}

// Records its slot's name when made.
class NamedThrottle : public engine::NavigationThrottle {
 public:
  NamedThrottle(engine::NavigationHandle* handle, std::string name)
      : engine::NavigationThrottle(handle), name_(std::move(name)) {}
  // The view points into name_, so it is valid only as long as the throttle.
  std::string_view NameForLogs() const override { return name_; }

 private:
  const std::string name_;
};

TEST(EmbedderBrowserClientPagesTest, ThrottleSlotsRunInTheirOrder) {
  EmbedderBrowserClient client;
  // With no slot filled, every maker is skipped and the null navigation is never used.
  EXPECT_TRUE(client.CreateNavigationThrottles(nullptr).empty());

  auto maker = [](std::string name) {
    return engine::BindRepeating(
        [](const std::string& name, engine::NavigationHandle* navigation)
            -> std::unique_ptr<engine::NavigationThrottle> {
          if (name.empty())
            return nullptr;  // a slot may decline a navigation
          return std::make_unique<NamedThrottle>(navigation, name);
        },
        std::move(name));
  };
  EmbedderBrowserClient::NavigationThrottleSlots& slots =
      client.navigation_throttle_slots();
  // Filled out of order; the viewer's frame slot declines.
  slots.document_viewer_stream_throttle = maker("stream");
  slots.embedder_navigation_throttle = maker("embedder");
  slots.document_viewer_frame_throttle = maker("");
  slots.extension_navigation_throttle = maker("extension");
  // The names are copied into strings because the throttles they come from are gone once the loop
  // ends.
  std::vector<std::string> names;
  for (const auto& throttle : client.CreateNavigationThrottles(nullptr))
    names.emplace_back(throttle->NameForLogs());
  // A maker that returns null leaves no gap: CreateNavigationThrottles adds only the throttles it
  // was given.
  EXPECT_THAT(names, ElementsAre("embedder", "extension", "stream"));
}

}  // namespace
}  // namespace vornelle
