// The runtime's menu model: per-command texts, delegate questions, items and
// the show and close observers.
#include "browser/ui/shell_menu_model.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/content/common/event_flags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::Accelerator;
using engine::KeyboardCode;
using ::testing::ElementsAre;

// Answers from tables and logs every question it is asked.
class RecordingDelegate : public ShellMenuModelDelegate {
 public:
  // A set holds an id at most once, so count is 0 or 1 and converts directly to the answer.
  bool IsCommandIdChecked(int id) const override { return checked.count(id); }
  // Commands are enabled unless listed, so a test names just the exceptions.
  bool IsCommandIdEnabled(int id) const override { return !disabled.count(id); }
  void ExecuteCommand(int id, int flags) override {
    log.push_back("run " + std::to_string(id) + " " + std::to_string(flags));
  }
  bool GetAcceleratorForCommand(int id,
                                bool use_default,
                                Accelerator* accelerator) const override {
    // Logged before the lookup, so that a question answered with false shows up in the log too.
    log.push_back("accelerator " + std::to_string(id) +
                  (use_default ? " default" : " own"));
    auto it = accelerators.find(id);
    if (it == accelerators.end())
      return false;
    *accelerator = it->second;
    return true;
  }
  // Registers unless listed, the reverse of the base class, whose answer is false.
  bool ShouldRegisterAccelerator(int id) const override {
    return !unregistered.count(id);
  }
  bool GetCommandFlag(int id) const override { return flagged.count(id); }

  std::map<int, Accelerator> accelerators;
  std::set<int> checked, disabled, unregistered, flagged;
  // Mutable because the accelerator question is const but still has to be logged.
  mutable std::vector<std::string> log;
};

// Indices 0 and 2 both carry command 5 and index 1 carries command 2, so a text set through one
// index of command 5 must show through the other.
TEST(ShellMenuModelTest, TextsAreKeptPerCommandId) {
  ShellMenuModel model(nullptr);
  model.AddItem(5, u"five");
  model.AddItem(2, u"two");
  model.AddItem(5, u"five again");  // shares command 5's texts
  EXPECT_EQ(model.GetFirstTextAt(0), u"");

  model.SetFirstTextAt(0, u"first");
  model.SetThirdTextAt(1, u"third");
  // Goes through the other item of command 5 and so overwrites the text set through index 0.
  model.SetFirstTextAt(2, u"replaced");
  model.SetSecondTextAt(0, u"second");
  EXPECT_EQ(model.GetFirstTextAt(0), u"replaced");
  EXPECT_EQ(model.GetFirstTextAt(1), u"");
  EXPECT_EQ(model.GetThirdTextAt(1), u"third");
  // Command 5 has first and second texts but no third one, which shows that the three maps are
  // kept apart.
  EXPECT_EQ(model.GetThirdTextAt(0), u"");
  // One entry per command, whatever the number of settings and items.
  EXPECT_EQ(model.text_entry_count_for_testing(), 1u);

  // Clearing the items keeps the texts for a later item of the same id.
  model.Clear();
  // Command 1 is new and takes index 0, so command 2 is again at index 1 and finds the third text
  // it was given before the clear.
  model.AddItem(1, u"one");
  model.AddItem(2, u"two");
  EXPECT_EQ(model.GetThirdTextAt(1), u"third");
  EXPECT_EQ(model.GetFirstTextAt(0), u"");
  model.SetFirstTextAt(0, u"one's");
  // Moves command 1 to index 1. The texts follow the ids and not the positions, so index 0 now
  // reads the text of command 5.
  model.InsertItemAt(0, 5, u"five");
  EXPECT_EQ(model.GetFirstTextAt(0), u"replaced");
  EXPECT_EQ(model.GetFirstTextAt(1), u"one's");
}

TEST(ShellMenuModelTest, WithoutDelegateQuestionsHaveFixedAnswers) {
  ShellMenuModel model(nullptr);
  model.AddItem(1, u"one");
  // Starts from a real key and modifier, so that a write to the output would show in the
  // comparison below.
  Accelerator untouched(KeyboardCode::kA, engine::kEventFlagControlDown);
  Accelerator accelerator = untouched;
  EXPECT_FALSE(model.GetAcceleratorAt(0, true, &accelerator));
  EXPECT_EQ(accelerator, untouched);
  EXPECT_TRUE(model.ShouldRegisterAcceleratorAt(0));
  EXPECT_TRUE(model.GetCommandFlagAt(0));
}

// Command ids run one ahead of the indices: index 0 is command 1 and index 3 is command 4. The
// delegate's tables use the ids, the checks below the indices.
TEST(ShellMenuModelTest, DelegateAnswersPerCommand) {
  RecordingDelegate delegate;
  ShellMenuModel model(&delegate);
  model.AddItem(1, u"one");
  model.AddCheckItem(2, u"two");
  model.AddRadioItem(3, u"three", 7);
  model.AddRadioItem(4, u"four", 7);
  model.AddSeparator();
  delegate.accelerators[1] = Accelerator(static_cast<KeyboardCode>('S'), 4);
  delegate.checked = {2, 4};
  delegate.disabled = {3};
  delegate.unregistered = {1};
  delegate.flagged = {2};

  // [index, checked, enabled, register, flag]
  struct Case {
    size_t index;
    bool checked, enabled, register_accelerator, flag;
  };
  // Row 2, for example, is command 3: not in checked, in disabled, not in unregistered and not in
  // flagged, hence false, false, true, false.
  const Case kCases[] = {
      {0, false, true, false, false},
      {1, true, true, true, true},
      {2, false, false, true, false},
      {3, true, true, true, false},
  };
  for (const Case& c : kCases) {
    // Names the failing row, since all rows share the same expectations.
    SCOPED_TRACE(c.index);
    EXPECT_EQ(model.IsItemCheckedAt(c.index), c.checked);
    EXPECT_EQ(model.IsEnabledAt(c.index), c.enabled);
    EXPECT_EQ(model.ShouldRegisterAcceleratorAt(c.index),
              c.register_accelerator);
    EXPECT_EQ(model.GetCommandFlagAt(c.index), c.flag);
  }
  EXPECT_EQ(model.GetGroupIdAt(2), 7);
  // An item outside a radio group reports -1.
  EXPECT_EQ(model.GetGroupIdAt(0), -1);
  EXPECT_EQ(model.GetTypeAt(4), engine::MenuModel::kSeparator);

  // The runtime's callers ask with the default flag; the engine's own
  // question on the delegate asks without it.
  Accelerator accelerator;
  EXPECT_TRUE(model.GetAcceleratorAt(0, true, &accelerator));
  EXPECT_EQ(accelerator, Accelerator(static_cast<KeyboardCode>('S'), 4));
  // The overload without the flag adds the second default entry to the log, as it asks with the
  // flag set to true.
  EXPECT_TRUE(model.GetAcceleratorAt(0, &accelerator));
  // Command 2 has no accelerator, yet the question still reaches the delegate and is logged.
  EXPECT_FALSE(model.GetAcceleratorAt(1, true, &accelerator));
  EXPECT_TRUE(delegate.GetAcceleratorForCommandId(1, &accelerator));
  EXPECT_THAT(delegate.log,
              ElementsAre("accelerator 1 default", "accelerator 1 default",
                          "accelerator 2 default", "accelerator 1 own"));

  // Emptied so that the next expectation sees the activation alone.
  delegate.log.clear();
  model.ActivatedAt(1, engine::kEventFlagShiftDown);
  EXPECT_THAT(
      delegate.log,
      ElementsAre("run 2 " + std::to_string(engine::kEventFlagShiftDown)));
}

TEST(ShellMenuModelTest, SubmenusAndCommandIds) {
  ShellMenuModel submenu(nullptr);
  ShellMenuModel model(nullptr);
  submenu.AddItem(20, u"inner");
  model.AddItem(10, u"outer");
  // Inserting at 0 pushes the item of command 10 to index 1, which the lookup below relies on.
  model.InsertSubMenuAt(0, 11, u"&File", &submenu);
  EXPECT_EQ(model.GetTypeAt(0), engine::MenuModel::kSubmenu);
  EXPECT_EQ(model.GetSubmenuModelAt(0), &submenu);
  EXPECT_EQ(model.GetSubmenuModelAt(1), nullptr);
  // Starts at a value that is no index here, so the check proves that the lookup wrote it.
  size_t index = 99;
  ASSERT_TRUE(model.GetIndexOfCommandId(10, &index));
  EXPECT_EQ(index, 1u);
  // Only this model's items count, not its submenus'.
  EXPECT_FALSE(model.GetIndexOfCommandId(20, &index));
}

// Logs its notifications; may remove itself (or another) when told.
class LoggingObserver : public ShellMenuModelObserver {
 public:
  // The log is not owned and has to outlive the observer; several observers share one log so that
  // their order can be compared.
  LoggingObserver(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  void OnMenuShowing() override {
    // Written before the removal, so an observer that removes itself still leaves its entry.
    log_->push_back(name_ + " showing");
    if (remove_on_show)
      model->RemoveObserver(remove_on_show);
  }
  void OnMenuClosing() override { log_->push_back(name_ + " closing"); }

  ShellMenuModel* model = nullptr;
  ShellMenuModelObserver* remove_on_show = nullptr;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// A delegate and three observers write to one log, which therefore shows the order between them as
// well as who was told.
TEST(ShellMenuModelTest, ObserversHearShowingAndClosingAfterTheDelegate) {
  class Delegate : public ShellMenuModelDelegate {
   public:
    explicit Delegate(std::vector<std::string>* log) : log_(log) {}
    void ExecuteCommand(int, int) override {}
    void MenuWillShow(engine::ListMenuModel*) override {
      log_->push_back("delegate showing");
    }
    void MenuClosed(engine::ListMenuModel*) override {
      log_->push_back("delegate closed");
    }

   private:
    std::vector<std::string>* log_;
  };
  std::vector<std::string> log;
  Delegate delegate(&log);
  ShellMenuModel model(&delegate);
  LoggingObserver first("first", &log), second("second", &log),
      third("third", &log);
  // They are told in the order in which they are added here.
  for (LoggingObserver* observer : {&first, &second, &third}) {
    observer->model = &model;
    model.AddObserver(observer);
  }
  // The second removes itself while it is told; the third is still told.
  second.remove_on_show = &second;
  model.MenuWillShow();
  // Reset so that the second observer does not remove itself again in the later showing.
  second.remove_on_show = nullptr;
  // Adding it again puts it at the end, so the closing below reaches the third observer before the
  // second.
  model.AddObserver(&second);
  model.MenuWillClose();
  EXPECT_THAT(log,
              ElementsAre("delegate showing", "first showing", "second showing",
                          "third showing", "delegate closed", "first closing",
                          "third closing", "second closing"));

  // An observer removed by an earlier one in the same notification is not
  // told.
  log.clear();
  // The first is told before the third, so the removal happens while the third is still waiting
  // for its turn.
  first.remove_on_show = &third;
  model.MenuWillShow();
  EXPECT_THAT(
      log, ElementsAre("delegate showing", "first showing", "second showing"));
}

}  // namespace
}  // namespace vornelle
