#pragma once
// How the agent's GUI-thread code asks the frame loop for another frame. Workers hold a
// clone and may ask at once from their own threads.
#include <chrono>
#include <memory>

namespace drav::agent {

class UiContext {
 public:
  virtual ~UiContext() = default;
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  void request_repaint() { request_repaint_after(std::chrono::milliseconds{0}); }
  virtual std::shared_ptr<UiContext> clone() const = 0;
};

// The frame loop's own requests (ui::request_repaint_after).
class FrameUiContext final : public UiContext {
 public:
  void request_repaint_after(std::chrono::milliseconds delay) override;
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<FrameUiContext>(); }
};

// Headless sessions (editor, tasks) have no frame loop: their repaint requests go nowhere.
class DroppedUiContext final : public UiContext {
 public:
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<DroppedUiContext>(); }
};

}  // namespace drav::agent
