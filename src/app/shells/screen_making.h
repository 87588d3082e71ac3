#pragma once

namespace harlix {

// Whether a page or pane of a shell exists. Making every screen with the shell held the frames
// that show it far too long, so a screen is made when it is first shown and then kept (its
// scroll position, filters and state stay). Made by steps in the background instead, Qt 6.4's
// incubation crashed once a shell went with its screens half made.
// `seen`: shown before. `onlyWhileShown`: a screen that exists only while it is shown.
constexpr bool screenMade(bool shown, bool seen, bool onlyWhileShown = false) {
    return shown || (seen && !onlyWhileShown);
}

}  // namespace harlix
