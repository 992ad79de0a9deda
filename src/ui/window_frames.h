// What the windows ask of an X11 window manager beyond the toolkit's own hints: the
// frame around them, no task-bar button, and places that count the frame in.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>

class QWidget;

namespace zider::ui {

// _MOTIF_WM_HINTS, the frame and the window operations a window asks for.
namespace mwm {
inline constexpr std::uint32_t kHintFunctions = 1u << 0;
inline constexpr std::uint32_t kHintDecorations = 1u << 1;

inline constexpr std::uint32_t kFuncResize = 1u << 1;
inline constexpr std::uint32_t kFuncMove = 1u << 2;
inline constexpr std::uint32_t kFuncMinimize = 1u << 3;
inline constexpr std::uint32_t kFuncMaximize = 1u << 4;
inline constexpr std::uint32_t kFuncClose = 1u << 5;

inline constexpr std::uint32_t kDecorBorder = 1u << 1;
inline constexpr std::uint32_t kDecorResizeHandle = 1u << 2;
inline constexpr std::uint32_t kDecorTitle = 1u << 3;
inline constexpr std::uint32_t kDecorMenu = 1u << 4;
inline constexpr std::uint32_t kDecorMinimize = 1u << 5;
inline constexpr std::uint32_t kDecorMaximize = 1u << 6;
}  // namespace mwm

struct MotifHints {
    std::uint32_t flags = 0;
    std::uint32_t functions = 0;
    std::uint32_t decorations = 0;

    friend bool operator==(const MotifHints&, const MotifHints&) = default;
};

// The frame for a window whose flags customise it (Qt::CustomizeWindowHint or
// Qt::FramelessWindowHint); any other window asks for nothing and gets the window
// manager's usual frame. A captionless window that is not frameless keeps a border
// alone: a resize handle or a title would make some window managers (Openbox) draw
// the whole frame with its title bar, while the border alone still resizes the
// window. A window of fixed size is offered neither resizing nor maximising.
MotifHints MotifHintsFor(Qt::WindowFlags flags, bool fixedSize);

// From now on, at every show, the window carries the frame of MotifHintsFor and,
// with skipTaskbar, asks for no task-bar button (_NET_WM_STATE_SKIP_TASKBAR). A window
// manager forgets the state of a hidden window, so both are set again before each
// mapping. Off X11 only the wish is recorded (SkipsTaskbar); the toolkit's own flags
// stand for the frame there.
void KeepFrameHints(QWidget* window, bool skipTaskbar);

// Whether KeepFrameHints asked for no task-bar button for this window.
bool SkipsTaskbar(const QWidget* window);

// Calls done once, after the window's next show has been exposed: by then a window
// manager has put its frame around the window, so frameGeometry() and pos() tell
// the frame and not the bare client area. Without a window manager the frame is
// empty and done only repeats what was already right.
void WhenFramed(QWidget* window, std::function<void()> done);

// The client width a titled window needs for a window manager's title bar to show
// its whole title: the title in a bold title-bar font, beside a window icon and
// three buttons, each as wide as the bar is high. Openbox, among others, draws all
// three whatever a window asks for, and cuts a title without room in the middle.
int TitleBarWidth(const QString& title);

// Sends the requests made so far (windows hidden, say) to the display server now,
// not at the next turn of the event loop: a program about to end with a thread
// stuck in a read the kernel cannot interrupt keeps its connection, and its
// windows, until that read returns.
void SendWindowRequests();

}  // namespace zider::ui
