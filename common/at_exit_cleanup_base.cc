// The process-wide list behind AtExitCleanupBase.
#include "common/at_exit_cleanup_base.h"

namespace vornelle {

namespace {

// The ends of the list, in order of construction. Plain pointers (no
// destructor), so that objects destroyed during static destruction still
// find them.
AtExitCleanupBase* g_oldest = nullptr;
AtExitCleanupBase* g_newest = nullptr;

}  // namespace

AtExitCleanupBase::AtExitCleanupBase() : previous_(g_newest) {
  if (g_newest)
    g_newest->next_ = this;
  else
    g_oldest = this;
  g_newest = this;
}

AtExitCleanupBase::~AtExitCleanupBase() {
  if (previous_)
    previous_->next_ = next_;
  else
    g_oldest = next_;
  if (next_)
    next_->previous_ = previous_;
  else
    g_newest = previous_;
}

// static
void AtExitCleanupBase::CleanupAll() {
  while (AtExitCleanupBase* object = g_newest) {
    object->WillBeDestroyed();
    delete object;  // The destructor takes it off the list.
  }
}

}  // namespace vornelle
