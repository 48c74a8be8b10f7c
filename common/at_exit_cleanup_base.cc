// The process-wide list behind AtExitCleanupBase.
#include "common/at_exit_cleanup_base.h"

#include <algorithm>
#include <vector>

namespace vornelle {

namespace {

// In order of construction. Created on first use and never freed, so that
// objects destroyed during static destruction still find it.
std::vector<AtExitCleanupBase*>& CleanupList() {
  static auto* list = new std::vector<AtExitCleanupBase*>();
  return *list;
}

}  // namespace

AtExitCleanupBase::AtExitCleanupBase() {
  CleanupList().push_back(this);
}

AtExitCleanupBase::~AtExitCleanupBase() {
  std::vector<AtExitCleanupBase*>& list = CleanupList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// static
void AtExitCleanupBase::CleanupAll() {
  std::vector<AtExitCleanupBase*>& list = CleanupList();
  while (!list.empty()) {
    AtExitCleanupBase* object = list.back();
    object->WillBeDestroyed();
    delete object;  // The destructor takes it off the list.
  }
}

}  // namespace vornelle
