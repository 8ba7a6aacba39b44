#pragma once
// The backlog's scrollbar and voice-replay buttons: the scene objects the backlog makes for itself.
// Their classes live with the buttons and trackbars; the backlog only asks for them here.
#include <array>
#include <memory>
#include <string>

namespace kst {

class NEntity;

namespace BacklogParts {

using VoiceButtonImages = std::array<std::wstring, 3>; // normal, touched, clicked

// The scrollbar ball "_*backlog_scrollbarBall", made or renewed for the line: its image at (x, y),
// sliding from y to y + height, bound to the backlog's scroll position; a new one is registered on the
// layer. Null when none can be made.
std::shared_ptr<NEntity> makeScrollbar(const std::wstring& image, float x, float y, int height, int layer);

// The system button "_*backlog_btn<index>" that replays the voice of the window's index-th voiced
// entry, out of the camera, on the layer; made or renewed by the button command itself.
void makeVoiceButton(int index, const VoiceButtonImages& images, int layer);

} // namespace BacklogParts
} // namespace kst
