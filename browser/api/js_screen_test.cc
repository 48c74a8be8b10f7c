// The screen and native theme objects against the engine's screen and
// themes: the changed-metric names, the theme-source words, what each theme
// is told when the source changes, and posted events that find their object
// gone.
#include "browser/api/js_screen.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/api/js_native_theme.h"
#include "browser/app_lifecycle.h"
#include "common/event_emitter.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_native_theme.h"
#include "engine/views/engine_screen.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(ChangedMetricNamesTest, NamesFollowTheBitsInOrder) {
  struct Case {
    uint32_t flags;
    std::vector<std::string> names;
  } cases[] = {
      {0x0, {}},
      {0x1, {"bounds"}},
      {0x6, {"workArea", "scaleFactor"}},
      {0xF, {"bounds", "workArea", "scaleFactor", "rotation"}},
      // The primary flag and bits beyond name nothing.
      {0x10, {}},
      {0xFFFFFFF8, {"rotation"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChangedMetricNames(c.flags), c.names) << c.flags;
}

TEST(ThemeSourceWordsTest, OnlyTheThreeExactWordsConvert) {
  using Source = engine::EngineNativeTheme::ThemeSource;
  EXPECT_EQ(ThemeSourceFromWord("system"), Source::kSystem);
  EXPECT_EQ(ThemeSourceFromWord("dark"), Source::kForceDark);
  EXPECT_EQ(ThemeSourceFromWord("light"), Source::kForceLight);
  for (const char* word : {"", "Dark", "LIGHT", "system ", "dar", "darkk"})
    EXPECT_EQ(ThemeSourceFromWord(word), std::nullopt) << word;
  EXPECT_STREQ(ThemeSourceToWord(Source::kForceDark), "dark");
  EXPECT_STREQ(ThemeSourceToWord(Source::kForceLight), "light");
  EXPECT_STREQ(ThemeSourceToWord(static_cast<Source>(7)), "system");
}

class CountingThemeObserver : public engine::ThemeChangeObserver {
 public:
  void HandleThemeUpdated(engine::EngineNativeTheme*) override { ++updates; }
  int updates = 0;
};

class ScreenAndThemeTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->NotifyLaunchWillFinish();
    lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
    v8::HandleScope scope(isolate());
    SetEventEmitterPrototype(
        isolate(), Run("require('events').prototype").As<v8::Object>());
    v8::Local<v8::Object> screen = v8::Object::New(isolate());
    InitializeScreenModule(screen, v8::Undefined(isolate()), context(),
                           nullptr);
    node_env().SetGlobal("screenBinding", screen);
    v8::Local<v8::Object> theme = v8::Object::New(isolate());
    InitializeNativeThemeModule(theme, v8::Undefined(isolate()), context(),
                                nullptr);
    node_env().SetGlobal("themeBinding", theme);
    Run(R"js(
      const EventEmitter = require('events');
      globalThis.nativeTheme = themeBinding.nativeTheme;
      EventEmitter.call(nativeTheme);
      globalThis.makeScreen = () => {
        const screen = screenBinding.createScreen();
        EventEmitter.call(screen);
        return screen;
      };
    )js");
  }

  void TearDown() override {
    Run("delete globalThis.nativeTheme; delete globalThis.themeBinding;");
    node_env().CollectGarbage();
    task_environment_.RunUntilIdle();
    engine::GetNativeThemeInstance()->ResetForTesting();
    engine::EngineNativeTheme::GetInstanceForWeb()->ResetForTesting();
    lifecycle_.reset();
    test::NodeTest::TearDown();
  }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  std::unique_ptr<AppLifecycle> lifecycle_;
};

TEST_F(ScreenAndThemeTest, APostedDisplayEventFindsItsObjectGone) {
  // The screen object hears the change, then its wrapper is collected
  // before the posted event runs: nothing is emitted, nothing breaks, and
  // the engine screen no longer lists it.
  Run(R"js(
    globalThis.seen = [];
    globalThis.kept = makeScreen();
    kept.on('display-added', (event, display) => seen.push(display.id));
    makeScreen().on('display-added', () => seen.push('collected'));
    undefined;
  )js");
  engine::OsMonitor monitor;
  monitor.id = 5;
  monitor.bounds = engine::Rect(1920, 0, 800, 600);
  monitor.work_area = monitor.bounds;
  ASSERT_NE(table_.displays().AddMonitor(monitor), 0u);
  node_env().CollectGarbage();
  task_environment_.RunUntilIdle();
  EXPECT_EQ(RunToString("seen.join()"), "5");
}

TEST_F(ScreenAndThemeTest, TheSourceGoesToBothThemesAndEachHearsItsOwnChange) {
  CountingThemeObserver web_observer;
  engine::EngineNativeTheme* web =
      engine::EngineNativeTheme::GetInstanceForWeb();
  web->AddObserver(&web_observer);
  // The web theme follows a dark system already; the user-interface theme
  // does not.
  web->set_system_dark_mode(true);
  Run("globalThis.updates = 0; nativeTheme.on('updated', () => updates++);");

  Run("nativeTheme.themeSource = 'dark'");
  EXPECT_EQ(web->theme_source(),
            engine::EngineNativeTheme::ThemeSource::kForceDark);
  EXPECT_EQ(web_observer.updates, 0);      // its answer stayed dark
  EXPECT_EQ(RunToString("updates"), "0");  // posted, not yet run
  task_environment_.RunUntilIdle();
  EXPECT_EQ(RunToString("updates"), "1");

  Run("nativeTheme.themeSource = 'light'");
  task_environment_.RunUntilIdle();
  EXPECT_EQ(web_observer.updates, 1);
  EXPECT_EQ(RunToString("updates"), "2");

  // A refused word changes neither theme.
  EXPECT_EQ(RunExpectingException("nativeTheme.themeSource = 'Dark'"),
            std::string("TypeError: ") + kThemeSourceError);
  EXPECT_EQ(web->theme_source(),
            engine::EngineNativeTheme::ThemeSource::kForceLight);
  web->RemoveObserver(&web_observer);
}

TEST_F(ScreenAndThemeTest, ACollectedThemeObjectStopsObserving) {
  engine::EngineNativeTheme* theme = engine::GetNativeThemeInstance();
  theme->set_system_dark_mode(true);
  // The update is posted; the object goes before it runs.
  theme->NotifyOnNativeThemeUpdated();
  Run("delete globalThis.nativeTheme; delete globalThis.themeBinding;");
  node_env().CollectGarbage();
  task_environment_.RunUntilIdle();
  // A further update reaches no deleted observer.
  theme->NotifyOnNativeThemeUpdated();
  task_environment_.RunUntilIdle();
}

}  // namespace
}  // namespace vornelle
