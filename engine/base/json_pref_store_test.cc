// JsonPrefStore: reading, batched atomic writes, and what happens to files it
// cannot use: unparsable ones are moved aside and kept, unreadable ones are
// never overwritten.
#include "engine/base/json_pref_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/in_memory_pref_store.h"
#include "engine/base/json_reader.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_service.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Long enough that the batching delay does not end within a test, so a write seen under this
// interval comes from a commit or from releasing the store.
constexpr TimeDelta kNeverDuringTest = TimeDelta::FromHours(1);

// Keeps notifications in the order they arrive, so tests can check both which changes were
// reported and that no extra ones were. Keys are copied into strings because a string_view need
// not outlive the call.
class RecordingStoreObserver : public PrefStore::Observer {
 public:
  void OnPrefValueChanged(std::string_view key) override {
    changes.emplace_back(key);
  }
  void OnInitializationCompleted(bool succeeded) override {
    initializations.push_back(succeeded);
  }
  std::vector<std::string> changes;
  std::vector<bool> initializations;
};

// Fixture that runs the store on the test's own sequence and its file writes on a real second
// thread. A test must therefore commit and wait, or flush the file thread, before it looks at the
// disk. Tests may change path_ before calling CreateStore, which reads it at that moment.
class JsonPrefStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    dir_ = temp_dir_.GetPath().value();
    path_ = dir_ / "Preferences";
    ASSERT_TRUE(file_thread_.Start());
  }

  // Stops the thread while the directory and the task environment still exist; the members are
  // destroyed only after this.
  void TearDown() override { file_thread_.Stop(); }

  scoped_refptr<JsonPrefStore> CreateStore(
      TimeDelta commit_interval = kNeverDuringTest) {
    return MakeRefCounted<JsonPrefStore>(
        NativePath::FromUTF8Unsafe(path_.string()), file_thread_.task_runner(),
        commit_interval);
  }

  // Commits and waits for the reply, which follows the write.
  void CommitAndWait(PersistentPrefStore* store) {
    // The reply comes back to this sequence and quits the loop. If CommitPendingWrite dropped its
    // reply, Run would not return, so each caller also checks that the reply is delivered.
    RunLoop run_loop;
    store->CommitPendingWrite(run_loop.QuitClosure());
    run_loop.Run();
  }

  // Returns void because the ASSERT macros leave the function with a plain return. It is static so
  // that the captureless lambdas in the unreadable-file cases can call it.
  static void WriteFile(const fs::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    ASSERT_TRUE(out.good());
  }

  static std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the bytes as they are, which the comparison with invalid UTF-8 contents
    // relies on. A file that cannot be opened yields an empty string, not a failure.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  GenericValue::Dict ReadPreferenceFile() {
    std::optional<GenericValue> value = JSONReader::Read(ReadFile(path_));
    // ASSERT cannot be used in a function that returns a value, so a bad file is recorded as a
    // failure and an empty dictionary lets the test go on.
    if (!value || !value->is_dict()) {
      ADD_FAILURE() << "not a JSON dictionary: " << ReadFile(path_);
      return {};
    }
    return std::move(*value).TakeDict();
  }

  // Every entry of the directory, for checking that nothing was added or
  // replaced.
  std::vector<std::string> DirectoryEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are destroyed in reverse order: the thread goes before the directory it writes to, and
  // the task environment goes last.
  test::TaskEnvironment task_environment_;
  ScopedTempDir temp_dir_;
  Thread file_thread_{"pref_file"};
  fs::path dir_;
  fs::path path_;
};

TEST_F(JsonPrefStoreTest, ReadsTheFileAndWritesChangesBack) {
  WriteFile(path_,
            R"({"window": {"width": 800, "top": 5}, "old": "x", "zoom": 1.0})");
  auto store = CreateStore();
  RecordingStoreObserver observer;
  store->AddObserver(&observer);
  // The observer is added before the read, because ReadPrefs is what sends the initialization
  // notice.
  EXPECT_FALSE(store->IsInitializationComplete());
  EXPECT_EQ(PrefReadError::kNone, store->ReadPrefs());
  EXPECT_TRUE(store->IsInitializationComplete());
  EXPECT_EQ(std::vector<bool>{true}, observer.initializations);
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_EQ(800, store->GetValue("window.width")->GetInt());
  // 1.0 must stay a double instead of collapsing to the integer 1; the comparison with the written
  // file below expects the double again.
  EXPECT_TRUE(store->GetValue("zoom")->is_double());

  store->SetValue("window.width", GenericValue(1024));
  store->SetValue("window.width",
                  GenericValue(1024));  // unchanged: not reported
  store->SetValue("window.left", GenericValue(-3));
  store->RemoveValue("old");
  store->RemoveValue("never.there");
  // Five calls give three notices: the second 1024 equals the stored value, and "never.there" has
  // nothing to remove.
  EXPECT_EQ((std::vector<std::string>{"window.width", "window.left", "old"}),
            observer.changes);
  CommitAndWait(store.get());

  GenericValue::Dict expected;
  // "top" was not touched by the test, so finding it next to the new width and left shows that a
  // nested change keeps its siblings.
  expected.SetByDottedPath("window.width", 1024);
  expected.SetByDottedPath("window.top", 5);
  expected.SetByDottedPath("window.left", -3);
  expected.Set("zoom", 1.0);
  EXPECT_EQ(expected, ReadPreferenceFile());
  // Only the file itself: the temporary file of the atomic write is gone.
  EXPECT_EQ(std::vector<std::string>{"Preferences"}, DirectoryEntries());
  store->RemoveObserver(&observer);
}

TEST_F(JsonPrefStoreTest, MissingFileStartsEmptyAndIsCreated) {
  path_ =
      dir_ / "profile" / "Preferences";  // the directory does not exist either
  auto store = CreateStore();
  // With the parent directory absent too, the result is still kNoFile rather than kFileOther, so
  // the store stays writable and the write task creates the directory.
  EXPECT_EQ(PrefReadError::kNoFile, store->ReadPrefs());
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_TRUE(store->GetValues().empty());
  store->SetValue("a.b", GenericValue("c"));
  CommitAndWait(store.get());
  // The dotted name "a.b" ends up in the file as a dictionary "a" that holds the key "b".
  EXPECT_EQ("c", *ReadPreferenceFile().FindDict("a")->FindString("b"));
}

// Many changes, one write: nothing reaches the file until the delay ends or a
// commit.
TEST_F(JsonPrefStoreTest, WritesAreBatched) {
  auto store = CreateStore(kNeverDuringTest);
  ASSERT_EQ(PrefReadError::kNoFile, store->ReadPrefs());
  for (int i = 0; i < 100; ++i)
    store->SetValue("counter", GenericValue(i));
  store->SetValue("list", GenericValue(GenericValue::List()));
  // Runs what is ready on this sequence, then waits for the file thread. Without both steps the
  // missing file could simply mean that a write had not got there yet.
  task_environment_.RunUntilIdle();
  file_thread_.FlushForTesting();
  EXPECT_TRUE(store->HasPendingWrite());
  EXPECT_FALSE(fs::exists(path_));

  CommitAndWait(store.get());
  EXPECT_FALSE(store->HasPendingWrite());
  GenericValue::Dict file = ReadPreferenceFile();
  // The loop ends at i = 99, and one commit carries that last value together with the list.
  EXPECT_EQ(99, file.FindInt("counter"));
  EXPECT_NE(nullptr, file.FindList("list"));

  // With a zero delay the write follows the change as soon as the loop runs.
  store = nullptr;
  auto quick = CreateStore(TimeDelta());
  // kNone rather than kNoFile, because the first store's commit left a file to read.
  ASSERT_EQ(PrefReadError::kNone, quick->ReadPrefs());
  quick->SetValue("counter", GenericValue(100));
  quick->SetValue("more", GenericValue(true));
  // Even a zero delay goes through a posted task, so both changes are still pending here and share
  // one write once the loop runs.
  EXPECT_TRUE(quick->HasPendingWrite());
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(quick->HasPendingWrite());
  file_thread_.FlushForTesting();
  file = ReadPreferenceFile();
  EXPECT_EQ(100, file.FindInt("counter"));
  EXPECT_EQ(true, file.FindBool("more"));
}

TEST_F(JsonPrefStoreTest, ReleasingTheStoreWritesWhatIsPending) {
  auto store = CreateStore(kNeverDuringTest);
  ASSERT_EQ(PrefReadError::kNoFile, store->ReadPrefs());
  store->SetValue("kept", GenericValue("yes"));
  store = nullptr;
  // Dropping the last reference runs the destructor, which posts the write without waiting for it;
  // the flush makes sure it has finished before the file is read.
  file_thread_.FlushForTesting();
  EXPECT_EQ("yes", *ReadPreferenceFile().FindString("kept"));
}

TEST_F(JsonPrefStoreTest, UnusableFileIsMovedAsideAndKept) {
  // The first five inputs fail in the parser; the last two are valid JSON whose top level is not a
  // dictionary. The 300 nested lists are well formed and are refused for their depth alone.
  struct Case {
    const char* name;
    std::string contents;
    PrefReadError error;
  } cases[] = {
      {"not JSON", "{\"a\": 1,,}", PrefReadError::kJsonParse},
      {"truncated", "{\"window\": {\"width\": 8", PrefReadError::kJsonParse},
      {"empty", "", PrefReadError::kJsonParse},
      {"invalid UTF-8", "{\"a\": \"\xFF\"}", PrefReadError::kJsonParse},
      {"too deep", std::string(300, '[') + std::string(300, ']'),
       PrefReadError::kJsonParse},
      {"a list", "[1, 2]", PrefReadError::kJsonType},
      {"a string", "\"text\"", PrefReadError::kJsonType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory. A ".bad" file left by the previous case would push
    // the next one to ".bad.1" and break the name check.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    WriteFile(path_, c.contents);

    auto store = CreateStore();
    RecordingStoreObserver observer;
    store->AddObserver(&observer);
    EXPECT_EQ(c.error, store->ReadPrefs());
    // Observers hear of a failure although the store is writable and usable, as the next check
    // shows.
    EXPECT_EQ(std::vector<bool>{false}, observer.initializations);
    EXPECT_FALSE(store->ReadOnly());
    EXPECT_TRUE(store->GetValues().empty());
    EXPECT_FALSE(store->read_error_message().empty());
    EXPECT_EQ(path_.string() + ".bad", store->moved_aside_path().value());
    EXPECT_EQ(c.contents, ReadFile(path_.string() + ".bad"));

    // The store carries on with a fresh file; the moved file is not touched.
    store->SetValue("fresh", GenericValue(true));
    CommitAndWait(store.get());
    EXPECT_EQ(true, ReadPreferenceFile().FindBool("fresh"));
    EXPECT_EQ(c.contents, ReadFile(path_.string() + ".bad"));
    store->RemoveObserver(&observer);
  }
}

TEST_F(JsonPrefStoreTest, ParseErrorSaysWhere) {
  WriteFile(path_, "{\n  \"a\": 1,\n  \"b\": tru\n}\n");
  auto store = CreateStore();
  EXPECT_EQ(PrefReadError::kJsonParse, store->ReadPrefs());
  // Positions count from 1. On the third line two spaces, the quoted key, the colon and a space
  // fill columns 1 to 7, so the bad token "tru" starts at column 8.
  EXPECT_EQ("Line: 3, column: 8, Unexpected token.",
            store->read_error_message());
}

// A second unusable file does not replace the first one moved aside; when no
// name is left, the file stays where it is and the store never writes over it.
TEST_F(JsonPrefStoreTest, EarlierMovedAsideFilesAreKept) {
  WriteFile(path_.string() + ".bad", "first");
  WriteFile(path_, "second");
  auto store = CreateStore();
  EXPECT_EQ(PrefReadError::kJsonParse, store->ReadPrefs());
  EXPECT_EQ(path_.string() + ".bad.1", store->moved_aside_path().value());
  EXPECT_EQ("first", ReadFile(path_.string() + ".bad"));
  EXPECT_EQ("second", ReadFile(path_.string() + ".bad.1"));

  // ".bad" and ".bad.1" exist from the first half; adding ".bad.2" to ".bad.9" takes all ten names
  // that MoveAside tries.
  for (int i = 2; i < 10; ++i)
    WriteFile(path_.string() + ".bad." + std::to_string(i), "older");
  WriteFile(path_, "third");
  auto stuck = CreateStore();
  EXPECT_EQ(PrefReadError::kJsonParse, stuck->ReadPrefs());
  EXPECT_TRUE(stuck->ReadOnly());
  EXPECT_TRUE(stuck->moved_aside_path().empty());
  stuck->SetValue("lost", GenericValue(1));
  EXPECT_EQ(
      1, stuck->GetValue("lost")->GetInt());  // kept in memory for the session
  // Goes through both ways out, an explicit commit and the release of the store, before checking
  // that "third" is still in place.
  CommitAndWait(stuck.get());
  stuck = nullptr;
  file_thread_.FlushForTesting();
  EXPECT_EQ("third", ReadFile(path_));
}

// Whatever could not be read for another reason than absence is never written
// over: not after changes, not on commit, not when the store goes away.
TEST_F(JsonPrefStoreTest, UnreadableFileIsNeverOverwritten) {
  // Each case pairs a function that sets up the obstacle with one that checks it survived. Plain
  // function pointers suffice because the lambdas capture nothing.
  struct Case {
    const char* name;
    void (*make)(const fs::path& path);
    PrefReadError error;
    bool (*unchanged)(const fs::path& path);
  };
  std::vector<Case> cases = {
      {"a directory in the way",
       [](const fs::path& path) { fs::create_directory(path); },
       PrefReadError::kFileOther,
       [](const fs::path& path) {
         // symlink_status does not follow links, so a directory replaced by a link to one would be
         // noticed.
         return fs::is_directory(fs::symlink_status(path));
       }},
      {"a symbolic link loop",
       [](const fs::path& path) { fs::create_symlink(path.filename(), path); },
       PrefReadError::kFileOther,
       [](const fs::path& path) {
         // The link names itself, so opening it cannot succeed, yet the link can still be
         // inspected. Checking its target as well catches a link that was replaced by another.
         return fs::is_symlink(fs::symlink_status(path)) &&
                fs::read_symlink(path) == path.filename();
       }},
      {"a parent that is a file",
       [](const fs::path& path) {
         WriteFile(path.parent_path(), "not a directory");
       },
       PrefReadError::kFileOther,
       [](const fs::path& path) {
         return ReadFile(path.parent_path()) == "not a directory";
       }},
  };
  if (geteuid() != 0) {  // permissions do not stop the superuser
    cases.push_back({"no read permission",
                     [](const fs::path& path) {
                       WriteFile(path, R"({"secret": 1})");
                       // Write-only for the owner: reading is refused while writing is still
                       // permitted, so the file mode is not what keeps the contents intact.
                       chmod(path.c_str(), 0200);
                     },
                     PrefReadError::kAccessDenied,
                     [](const fs::path& path) {
                       // Read permission has to come back before the contents can be compared.
                       chmod(path.c_str(), 0600);
                       return ReadFile(path) == R"({"secret": 1})";
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    // This case needs a path one level deeper, so that its parent "profile" can be made an
    // ordinary file.
    path_ = std::string(c.name) == "a parent that is a file"
                ? dir_ / "profile" / "Preferences"
                : dir_ / "Preferences";
    c.make(path_);
    // Taken after the obstacle is in place and before the store exists. The comparison at the end
    // then reveals a leftover temporary file or a ".bad" name.
    std::vector<std::string> entries = DirectoryEntries();

    // With no delay, a wrongly scheduled write would happen as soon as the loop runs instead of
    // staying hidden behind the interval.
    auto store = CreateStore(TimeDelta());
    EXPECT_EQ(c.error, store->ReadPrefs());
    EXPECT_TRUE(store->ReadOnly());
    EXPECT_FALSE(store->read_error_message().empty());
    EXPECT_TRUE(store->moved_aside_path().empty());

    store->SetValue("a", GenericValue(1));
    EXPECT_FALSE(store->HasPendingWrite());
    task_environment_.RunUntilIdle();
    CommitAndWait(store.get());
    EXPECT_EQ(1, store->GetValue("a")->GetInt());
    store = nullptr;
    file_thread_.FlushForTesting();

    EXPECT_TRUE(c.unchanged(path_));
    EXPECT_EQ(entries, DirectoryEntries());
  }
}

TEST_F(JsonPrefStoreTest, CommitReplyRunsEvenWithNothingToWrite) {
  auto store = CreateStore();
  ASSERT_EQ(PrefReadError::kNoFile, store->ReadPrefs());
  // Nothing was changed, so the commit posts no write; the reply must still arrive, and no empty
  // file may appear.
  CommitAndWait(store.get());
  EXPECT_FALSE(fs::exists(path_));
}

// The whole road: a service over the file store and a command-line layer. Only
// user values reach the file; a second run reads them back.
TEST_F(JsonPrefStoreTest, PrefServiceKeepsOnlyUserValuesInTheFile) {
  auto registry = MakeRefCounted<PrefRegistry>();
  registry->RegisterIntegerPref("window.width", 800);
  registry->RegisterStringPref("proxy.mode", "system");
  registry->RegisterDictionaryPref("zoom.levels");
  auto command_line = MakeRefCounted<InMemoryPrefStore>();
  command_line->SetValue("proxy.mode", GenericValue("direct"));
  {
    // The inner scope ends the first run: service and store are gone before a second store reads
    // the same file.
    auto store = CreateStore();
    ASSERT_EQ(PrefReadError::kNoFile, store->ReadPrefs());
    PrefService service(registry, store, command_line);
    service.SetInteger("window.width", 1280);
    service.SetString("proxy.mode",
                      "fixed");  // stored, but the command line wins
    GenericValue::Dict levels;
    levels.Set("example.com", 1.5);
    service.SetDict("zoom.levels", std::move(levels));
    // The command-line layer decides what is read, while the user's "fixed" still goes to the file
    // store.
    EXPECT_EQ("direct", service.GetString("proxy.mode"));
    RunLoop run_loop;
    service.CommitPendingWrite(run_loop.QuitClosure());
    run_loop.Run();
  }
  GenericValue::Dict file = ReadPreferenceFile();
  EXPECT_EQ(1280, file.FindByDottedPath("window.width")->GetInt());
  EXPECT_EQ("fixed", file.FindByDottedPath("proxy.mode")->GetString());
  // Dotted names inside dictionary values are keys, not paths.
  EXPECT_EQ(1.5, file.FindByDottedPath("zoom.levels")
                     ->GetDict()
                     .FindDouble("example.com"));

  auto store = CreateStore();
  ASSERT_EQ(PrefReadError::kNone, store->ReadPrefs());
  // Built without the command-line layer, so the stored "fixed" shows through where "direct"
  // covered it in the first run.
  PrefService service(registry, store);
  EXPECT_EQ(1280, service.GetInteger("window.width"));
  EXPECT_EQ("fixed", service.GetString("proxy.mode"));
}

}  // namespace
}  // namespace engine
