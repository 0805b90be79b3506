#pragma once

namespace capture {
// Render thread: sends the oldest frame queued on the capture `data` and drops the rest.
void OnRenderEvent(int eventId, void* data) noexcept;
}  // namespace capture
