// The page commands of a web contents: editing commands for the focused
// frame's field, the focused frame itself, and find in page over the frame
// tree (each frame counts its document's matches; the contents picks the
// active one and tells the embedder).
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/interfaces/frame_command_messages.h"

namespace engine {


namespace {

// Routes page commands to renderer frames: editing goes to the focused frame if it is live, while
// a search goes to each live frame in the tree. Find opens a session and asks the frames, their
// answers gather in OnFrameFindReply, and the last one due picks the active match and reports to
// the embedder. The session outlives a search, so that a later one can step on from the previous
// active match. A request id of zero in it means that no answer is awaited.
RenderFrameHostImpl* LiveHost(RenderFrameHost* frame) {
  auto* host = static_cast<RenderFrameHostImpl*>(frame);
  return host && host->IsRenderFrameLive() ? host : nullptr;
}

}  // namespace

// Without a live focused frame the command is dropped silently; callers get no sign of it.
void WebContents::SendEditCommand(const char* command,
                                  const std::u16string& text) {
  if (RenderFrameHostImpl* host = LiveHost(GetFocusedFrame()))
    host->ExecuteEditCommand(command, UTF16ToUTF8(text));
}

void WebContents::Undo() { SendEditCommand("undo", {}); }
void WebContents::Redo() { SendEditCommand("redo", {}); }
void WebContents::Cut() { SendEditCommand("cut", {}); }
void WebContents::Copy() { SendEditCommand("copy", {}); }

// Takes text that is already UTF-8, so it goes to the frame without the conversion in
// SendEditCommand.
void WebContents::ExecuteEditCommand(const std::string& command,
                                     const std::string& text) {
  if (RenderFrameHostImpl* host = LiveHost(GetFocusedFrame()))
    host->ExecuteEditCommand(command, text);
}

void WebContents::Paste() { SendEditCommand("paste", {}); }
void WebContents::PasteAndMatchStyle() {
  SendEditCommand("pasteAndMatchStyle", {});
}
void WebContents::Delete() { SendEditCommand("delete", {}); }
void WebContents::SelectAll() { SendEditCommand("selectAll", {}); }
void WebContents::Unselect() { SendEditCommand("unselect", {}); }
void WebContents::DeleteForward() { SendEditCommand("deleteForward", {}); }
void WebContents::MoveToStart() { SendEditCommand("moveToStart", {}); }
void WebContents::MoveToEnd() { SendEditCommand("moveToEnd", {}); }

void WebContents::AdjustSelectionByCharacterOffset(int start_adjust,
                                                   int end_adjust,
                                                   bool show_selection_menu) {
  if (RenderFrameHostImpl* host = LiveHost(GetFocusedFrame())) {
    host->frame_control().Send<frame_control::AdjustSelection>(
        AdjustSelectionRecord{start_adjust, end_adjust});
  }
}

void WebContents::Replace(const std::u16string& text) {
  SendEditCommand("replace", text);
}

void WebContents::ReplaceMisspelling(const std::u16string& text) {
  SendEditCommand("replaceMisspelling", text);
}

// The focus is resolved from its id on each call. If that node is gone, belongs to another
// contents or has no host, the main frame stands in.
RenderFrameHost* WebContents::GetFocusedFrame() const {
  if (!root_)
    return nullptr;
  FrameTreeNode* node = FrameTreeNode::FromId(focused_frame_tree_node_id_);
  if (node && node->web_contents() == this && node->current_frame_host())
    return node->current_frame_host();
  return GetPrimaryMainFrame();
}

void WebContents::SetFocusedFrame(RenderFrameHostImpl* frame) {
  // Null or a frame of another contents leaves the stored focus as it was; it does not clear it.
  if (frame && frame->frame_tree_node()->web_contents() == this)
    focused_frame_tree_node_id_ = frame->frame_tree_node()->GetId();
}

void WebContents::Find(int request_id,
                       const std::u16string& text,
                       const FindOptions& options) {
  // Ids must be positive because zero marks an idle session. A rejected call leaves a running
  // search untouched.
  if (!root_ || request_id <= 0 || text.empty())
    return;
  if (!find_)
    find_ = std::make_unique<FindSession>();
  FindSession& find = *find_;
  // Overwriting the id makes answers still due for an earlier search stale.
  find.request_id = request_id;
  find.text = text;
  find.options = options;
  find.counts.clear();
  FindInFrameRecord record;
  record.request_id = request_id;
  record.text = UTF16ToUTF8(text);
  if (record.text.size() > kMaxFindTextBytes)
    record.text.resize(kMaxFindTextBytes);
  record.match_case = options.match_case;
  std::vector<RenderFrameHostImpl*> hosts;
  for (FrameTreeNode* node : root_->SubtreeNodes()) {
    RenderFrameHostImpl* host = node->current_frame_host();
    if (host && host->IsRenderFrameLive()) {
      hosts.push_back(host);
      // -1 marks a frame that has not answered, which keeps it apart from one that found 0
      // matches.
      find.counts.emplace_back(node->GetId(), -1);
    }
  }
  // Set in full before the first frame is asked, so that an early answer cannot end the search
  // while others are due.
  find.pending = hosts.size();
  if (hosts.empty()) {
    // No entry has to match here: with nothing pending, the call goes straight on to report zero
    // matches.
    OnFrameFindReply(request_id, 0, 0);
    return;
  }
  for (RenderFrameHostImpl* host : hosts) {
    const int node_id = host->frame_tree_node()->GetId();
    host->FindInFrame(record, BindOnce(
                                  [](WeakPtr<WebContents> contents,
                                     int request_id, int node_id, int matches) {
                                    if (contents) {
                                      contents->OnFrameFindReply(
                                          request_id, node_id, matches);
                                    }
                                  },
                                  GetWeakPtr(), request_id, node_id));
  }
}

void WebContents::OnFrameFindReply(int request_id,
                                   int frame_tree_node_id,
                                   int matches) {
  if (!find_ || find_->request_id != request_id)
    return;  // a newer search, or one that was stopped
  FindSession& find = *find_;
  for (auto& [node_id, count] : find.counts) {
    // The test for a negative count keeps a repeated answer from lowering pending twice.
    if (node_id == frame_tree_node_id && count < 0) {
      count = matches;
      --find.pending;
      break;
    }
  }
  if (find.pending > 0)
    return;
  int total = 0;
  for (const auto& entry : find.counts)
    total += entry.second;
  // Counts from 1 over all frames in the order of counts; 0 means no match.
  int active = 0;
  if (total > 0) {
    const bool same = find.last_text == find.text &&
                      find.last_match_case == find.options.match_case;
    // Stepping needs the same text and case setting and an earlier active match; otherwise the
    // search starts at the first match, or at the last when going backward.
    if (find.options.find_next && same && find.last_active > 0) {
      // The total may have shrunk since the last search, hence the clamp. With 5 matches, forward
      // from 5 gives 5 % 5 + 1 = 1, and backward from 1 gives (1 + 5 - 2) % 5 + 1 = 5.
      const int last = std::min(find.last_active, total);
      active = find.options.forward ? last % total + 1
                                    : (last + total - 2) % total + 1;
    } else {
      active = find.options.forward ? 1 : total;
    }
  }
  find.last_text = find.text;
  find.last_match_case = find.options.match_case;
  find.last_active = active;
  // Ends the search, so later answers are ignored; the parameter still holds the id for the
  // messages below.
  find.request_id = 0;
  // The frame holding the active match selects it.
  int before = 0;
  for (const auto& [node_id, count] : find.counts) {
    // With counts 2, 0, 3 and active 4, the third frame is chosen with before = 2, and is sent the
    // zero-based index 4 - 2 - 1 = 1. An active of 0 fits no frame.
    if (active > before && active <= before + count) {
      // Looked up again by id, since the frame may have gone after it answered; its matches still
      // count in the total.
      FrameTreeNode* node = FrameTreeNode::FromId(node_id);
      RenderFrameHostImpl* host = node ? node->current_frame_host() : nullptr;
      if (host && host->IsRenderFrameLive()) {
        host->frame_control().Send<frame_control::SelectFindMatch>(
            SelectFindMatchRecord{request_id, active - before - 1});
      }
      break;
    }
    before += count;
  }
  if (embedder_hooks_) {
    // Sent once per search, after the last answer, so the update is final and partial totals are
    // not reported.
    embedder_hooks_->FindReply(this, request_id, total, Rect(), active,
                               /*final_update=*/true);
  }
}

void WebContents::StopFinding(StopFindAction action) {
  if (find_) {
    // Answers still due are for a search that ended.
    find_->request_id = 0;
    // Forgetting the active match makes the next find_next start over; other actions let it carry
    // on from there.
    if (action == StopFindAction::kClearSelection)
      find_->last_active = 0;
  }
  if (!root_)
    return;
  // Live frames are told even if no search was ever started here.
  for (FrameTreeNode* node : root_->SubtreeNodes()) {
    RenderFrameHostImpl* host = node->current_frame_host();
    if (host && host->IsRenderFrameLive())
      host->frame_control().Send<frame_control::StopFinding>(
          StopFindingRecord{action});
  }
}

}  // namespace engine
