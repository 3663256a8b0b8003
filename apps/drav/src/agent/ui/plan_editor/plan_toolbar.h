#pragma once
// The plan editor's popup contents: the selection toolbar with its link field, and the insert
// popup whose Embed entry opens a picker of the user's Drive objects, listed on a thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "agent/drive/drive_objects.h"
#include "agent/ui/plan_editor/plan_insert_menu.h"
#include "drav/core/thread.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct PlanEdit;
struct PlanSelection;

// The Drive listing one thread fills once; absent until it finished.
struct DriveListingSlot {
  std::mutex mutex;
  std::optional<std::vector<DriveObject>> objects;
};
bool drive_listing_done(DriveListingSlot& slot);

// Sorted by the display name in lower case (byte order), keeping walk order among equals.
void sort_drive_objects(std::vector<DriveObject>& objects);
// The thread's body: list, sort, store.
void drive_listing_worker(const std::shared_ptr<DriveListingSlot>& slot);
void drive_listing_worker(const std::shared_ptr<DriveListingSlot>& slot, const std::filesystem::path& root);
// Starts the worker on a thread named "drive-listing"; the start error when none could be made.
Result<core::JoinedThread> spawn_drive_listing(std::shared_ptr<DriveListingSlot> slot);

// What the popup showed: its entries, or the picker reading, empty or listing.
enum class PlanPopupView : std::uint8_t { Entries, Reading, Empty, Objects };
struct PlanInsertChoice {
  std::optional<InsertEntry> entry;
  std::optional<DriveObject> object;
  PlanPopupView view = PlanPopupView::Entries;
};
// The insert popup's body: entry rows (220 wide), or with the embed list open the Drive picker.
PlanInsertChoice draw_plan_insert_popup(std::span<const InsertEntry> entries, std::int32_t selected,
                                        bool embed_list_open, DriveListingSlot* listing);
// One row per object; the clicked one.
std::optional<DriveObject> draw_drive_object_rows(std::span<const DriveObject> objects);

// The marks the toolbar's buttons wrap a selection in.
struct PlanMark {
  char glyph;  // 'B', 'I', 'U', 'S', or '`' for code
  const char* prefix;
  const char* suffix;
};
std::span<const PlanMark> plan_toolbar_marks();

// What the toolbar reads and asks for in one frame.
struct PlanToolbarIo {
  const PlanSelection* selection = nullptr;
  std::vector<PlanEdit>* edits = nullptr;
  std::string* link = nullptr;  // the link field's text; null while the field is closed
  std::optional<ui::Vec2> turn_into;
  bool wants_link = false;
  bool link_keys = false;  // the link field has the keyboard, or is taking it
  std::optional<std::string> committed_link;
};
void draw_plan_toolbar_row(PlanToolbarIo& io);
// The toolbar popup's body: the button row and, when open, the link field.
void draw_plan_link_field(PlanToolbarIo& io, std::uint64_t id_salt);

}  // namespace drav::agent
