// The shell module from script, with the launcher recorded: what each
// function hands the desktop, how its promise settles, and the shortcut
// functions' argument rules.
#include "common/shell/shell_module.h"

#include <mutex>
#include <string>
#include <vector>

#include "common/test/node_test_environment.h"
#include "engine/base/environment.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_pool.h"
#include "engine/os/os_shell.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Called on pool threads.
class RecordingLauncher : public engine::OsShellLauncher {
 public:
  std::string Run(const std::vector<std::string>& argv,
                  const engine::NativePath& working_directory) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Recording the call and reading the result under one lock keeps Run consistent with a test
    // that reads or changes them from the main thread.
    launches_.push_back(argv);
    // An empty result stands for a successful launch; other text is the launcher's error.
    return result_;
  }
  std::vector<std::vector<std::string>> launches() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a copy made under the lock, so a test can examine it while pool threads go on adding
    // launches.
    return launches_;
  }
  void set_result(std::string result) {
    std::lock_guard<std::mutex> hold(lock_);
    result_ = std::move(result);
  }

 private:
  // Guards both launches_ and result_.
  std::mutex lock_;
  std::vector<std::vector<std::string>> launches_;
  std::string result_;
};

// The module's exports are the global `shell`; `settled(promise)` records
// how a promise ended in `results`, in call order, read with Results() once
// the pool and the replies are done. The trash is a temporary one.
class ShellModuleTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    trash_home_ = temp_.GetPath().Append("data");
    ASSERT_TRUE(engine::CreateDirectory(trash_home_));
    // On Linux the home trash lies under XDG_DATA_HOME, so this must be set before a test trashes
    // anything, or the file would land in the user's own trash.
    ASSERT_TRUE(
        engine::ProcessEnvironment::Set("XDG_DATA_HOME", trash_home_.value()));
    engine::OsShell::Get()->SetLauncherForTesting(&launcher_);
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    // The initializer uses neither module nor priv, so undefined and null will do.
    ShellModuleInitialize(exports, v8::Undefined(isolate()), context(),
                          nullptr);
    node_env().SetGlobal("shell", exports);
    node_env().SetGlobal("dir", Str(temp_.GetPath().value()));
    // push returns the new length, so n is the index of the entry just added: the first call makes
    // the length 1 and n 0. The 'pending' text shows up in the results if a promise has not
    // settled.
    Run(R"js(
      globalThis.results = [];
      // The pool finishes in any order: each result keeps its call's place.
      globalThis.settled = (p) => {
        const n = results.push('pending') - 1;
        p.then(v => { results[n] = 'ok:' + v; },
               e => { results[n] = 'error:' + e.message; });
      };
    )js");
  }
  void TearDown() override {
    // The shell outlives the fixture and was given a bare pointer to launcher_, so the pointer is
    // cleared before that member is destroyed.
    engine::OsShell::Get()->SetLauncherForTesting(nullptr);
    engine::ProcessEnvironment::Unset("XDG_DATA_HOME");
    test::NodeTest::TearDown();
  }

  v8::Local<v8::String> Str(const std::string& text) {
    return v8::String::NewFromUtf8(isolate(), text.c_str()).ToLocalChecked();
  }

  // Waits for the pool and the replies, then lets the reactions run.
  std::string Results() {
    task_environment_.RunUntilIdle();
    Run("0");  // the settled promises' reactions
    // splice(0) empties the array as it returns it, so a call reports only the promises added
    // since the last one. All of them must have settled by then: a late one would write to its old
    // index and mix with the next batch.
    return RunToString("results.splice(0).join('|')");
  }

  engine::test::TaskEnvironment task_environment_;
  RecordingLauncher launcher_;
  engine::ScopedTempDir temp_;
  engine::NativePath trash_home_;
};

TEST_F(ShellModuleTest, MembersInOrder) {
  // These names must follow the order of the SetModuleFunction calls.
  EXPECT_EQ(RunToString("Object.keys(shell).join()"),
            "showItemInFolder,openPath,openExternal,trashItem,beep,"
            "writeShortcutLink,readShortcutLink");
}

TEST_F(ShellModuleTest, OpeningPathsAndUrls) {
  ASSERT_TRUE(engine::WriteFile(temp_.GetPath().Append("a.txt"), "x"));
  Run("settled(shell.openPath(dir + '/a.txt'))");
  Run("settled(shell.openPath(dir + '/missing.txt'))");
  // Both promises resolve. The text after 'ok:' is empty for the file that opened and holds the
  // error for the missing one.
  EXPECT_EQ(Results(), "ok:|ok:Failed to open path");
  Run("settled(shell.openExternal('https://example.test/a b'))");
  Run("settled(shell.openExternal('https://example.test/', 5))");
  Run("settled(shell.openExternal('https://example.test/',"
      " {workingDirectory: dir, activate: false}))");
  EXPECT_EQ(Results(), "ok:undefined|ok:undefined|ok:undefined");
  // One launch for a.txt and three for the URLs make 4; missing.txt failed without reaching the
  // launcher.
  EXPECT_EQ(launcher_.launches().size(), 4u);

  // A URL that does not parse is refused before anything is launched.
  Run("settled(shell.openExternal('no url here'))");
  Run("settled(shell.openExternal(''))");
  EXPECT_EQ(Results(),
            "error:Invalid URL: 'no url here'|error:Invalid URL: ''");
  // The count is still 4, so neither refused URL started a program.
  EXPECT_EQ(launcher_.launches().size(), 4u);
  std::vector<std::vector<std::string>> launches = launcher_.launches();
  // Index 0 is certain to be a.txt because the first Results() drained the pool before a URL was
  // posted. The order among the three URL launches is not fixed, so they are only counted.
  EXPECT_EQ(launches[0],
            (std::vector<std::string>{
                "xdg-open", temp_.GetPath().Append("a.txt").value()}));

  // From here on launches fail. The expected text shows the prefix that the shell puts before the
  // launcher's own words.
  launcher_.set_result("xdg-open failed with exit code 4");
  Run("settled(shell.openExternal('https://example.test/'))");
  EXPECT_EQ(Results(),
            "error:Failed to open: xdg-open failed with exit code 4");

  // These calls throw at once instead of returning a rejected promise. The TypeErrors come from
  // reading the arguments, before a promise exists, and the last one from readShortcutLink itself.
  struct Case {
    const char* call;
    const char* exception;
  };
  // clang-format off
  const Case cases[] = {
      {"shell.openPath(3)",
       "TypeError: Cannot convert the argument at index 0 (a number)."},
      {"shell.openExternal({})",
       "TypeError: Cannot convert the argument at index 0 (an object)."},
      {"shell.openExternal()", "TypeError: Not enough arguments."},
      {"shell.trashItem([])",
       "TypeError: Cannot convert the argument at index 0 (an array)."},
      {"shell.showItemInFolder(1)",
       "TypeError: Cannot convert the argument at index 0 (a number)."},
      {"shell.readShortcutLink('/no/such.desktop')",
       "Error: Cannot read the shortcut at '/no/such.desktop'"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Names the failing call in the output, since the cases share one expectation.
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunExpectingException(c.call), c.exception);
  }
}

TEST_F(ShellModuleTest, ShowingBeepingAndTrashing) {
  ASSERT_TRUE(engine::WriteFile(temp_.GetPath().Append("b.txt"), "x"));
  Run("shell.showItemInFolder(dir + '/b.txt')");
  // showItemInFolder returns no promise to wait for, so the pool is flushed before the launches
  // are read.
  engine::ThreadPool::FlushForTesting();
  ASSERT_EQ(launcher_.launches().size(), 1u);
  // The launcher is handed the folder that contains b.txt, not the file.
  EXPECT_EQ(launcher_.launches()[0][1], temp_.GetPath().value());

  // The counter belongs to the shared shell object and may already have been raised by other
  // tests, so only the difference is checked.
  const int beeps = engine::OsShell::Get()->beep_count_for_testing();
  EXPECT_EQ(RunToString("shell.beep()"), "undefined");
  EXPECT_EQ(engine::OsShell::Get()->beep_count_for_testing(), beeps + 1);

  Run("settled(shell.trashItem(dir + '/b.txt'))");
  EXPECT_EQ(Results(), "ok:undefined");
  EXPECT_FALSE(engine::PathExists(temp_.GetPath().Append("b.txt")));
  EXPECT_TRUE(engine::PathExists(trash_home_.Append("Trash/files/b.txt")));
  EXPECT_TRUE(
      engine::PathExists(trash_home_.Append("Trash/info/b.txt.trashinfo")));
  // The file has already gone to the trash, so the second call must reject. Only the six
  // characters of 'error:' are compared, which leaves the wording of the message open.
  Run("settled(shell.trashItem(dir + '/b.txt'))");
  EXPECT_EQ(Results().substr(0, 6), "error:");
}

TEST_F(ShellModuleTest, ShortcutLinksWriteAndReadBack) {
  // Leaving the name out, 'create' and '' all mean create, and the second and third calls succeed
  // although the link already exists. The outer braces make the script a block, so that later
  // scripts can declare link again, and its last expression is the result.
  EXPECT_EQ(RunToString(R"js({
    const link = dir + '/app.desktop';
    const options = {target: '/opt/app/run', cwd: '/opt/app', args: '--x "y"',
                     description: 'The app', icon: '/opt/app/icon.png',
                     iconIndex: 2, appUserModelId: 'com.example.app',
                     toastActivatorClsid: '12345678-9abc-def0-1122-334455667788'};
    const written = [shell.writeShortcutLink(link, options),
                     shell.writeShortcutLink(link, 'create', options),
                     shell.writeShortcutLink(link, '', options)];
    [...written, JSON.stringify(shell.readShortcutLink(link))].join(' ')
  })js"),
            "true true true "
            "{\"target\":\"/opt/app/run\",\"cwd\":\"/opt/app\",\"args\":\"--x "
            "\\\"y\\\"\",\"description\":\"The app\",\"icon\":\"/opt/app/"
            "icon.png\",\"iconIndex\":2,\"appUserModelId\":\"com.example.app\","
            "\"toastActivatorClsid\":\"{12345678-9ABC-DEF0-1122-"
            "334455667788}\"}");
  // Update changes what it is given; an icon without its index is not
  // written; null for a path key stores the empty path.
  EXPECT_EQ(RunToString(R"js({
    const link = dir + '/app.desktop';
    shell.writeShortcutLink(link, 'update', {description: 'New', icon: '/x.png',
                                             cwd: null});
    const l = shell.readShortcutLink(link);
    [l.target, l.description, l.icon, l.iconIndex, JSON.stringify(l.cwd)]
        .join('|')
  })js"),
            "/opt/app/run|New|/opt/app/icon.png|2|\"\"");
  // Without a class identifier the key is absent.
  EXPECT_EQ(RunToString(R"js({
    const link = dir + '/plain.desktop';
    shell.writeShortcutLink(link, {target: '/bin/true', iconIndex: 'x'});
    const l = shell.readShortcutLink(link);
    ['toastActivatorClsid' in l, l.icon, l.iconIndex, l.args].join('|')
  })js"),
            "false||0|");

  // In these cases the options object is missing or something else stands in its place. 'remove'
  // is not an operation name, so it is left unread and reported at index 1 as a string where an
  // object was expected, just as 5 is reported as a number.
  struct Case {
    const char* call;
    const char* exception;
  };
  // clang-format off
  const Case cases[] = {
      {"shell.writeShortcutLink(dir + '/x.desktop', 'remove', {target: '/a'})",
       "TypeError: Cannot convert the argument at index 1 (a string)."},
      {"shell.writeShortcutLink(dir + '/x.desktop')",
       "TypeError: Not enough arguments."},
      {"shell.writeShortcutLink(dir + '/x.desktop', 'update')",
       "TypeError: Not enough arguments."},
      {"shell.writeShortcutLink(dir + '/x.desktop', 5)",
       "TypeError: Cannot convert the argument at index 1 (a number)."},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunExpectingException(c.call), c.exception);
  }
  // The four calls above all name x.desktop, so its absence shows that they failed before writing.
  // The replace check below also depends on there being no such link.
  EXPECT_FALSE(engine::PathExists(temp_.GetPath().Append("x.desktop")));
  // Replacing or updating a link that is not there fails without a throw.
  EXPECT_EQ(RunToString("shell.writeShortcutLink(dir + '/x.desktop', "
                        "'replace', {})"),
            "false");
}

}  // namespace
}  // namespace vornelle
