/*
 * Writes a window's Motif frame hints and skip-taskbar state to the X server, and tells a caller
 * when the window has been framed. KeepFrameHints installs a filter that applies both through
 * ApplyHints at each show, with MotifHintsFor turning the Qt flags into hint bits. WhenFramed
 * waits for a show and then an expose before it runs its callback. The X11 parts need ZIDER_X11
 * and a Qt with xcb, and they use the toolkit's own connection; in other builds ApplyHints does
 * nothing.
 */
#include "window_frames.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifdef ZIDER_X11
#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define ZIDER_FRAME_HINTS_X11 1
#endif
#endif

namespace zider::ui {

namespace {

constexpr const char* kSkipTaskbarProperty = "_zider_skip_taskbar";

#ifdef ZIDER_FRAME_HINTS_X11

bool FixedSize(const QWidget* w) {
    return w->minimumSize() == w->maximumSize();
}

enum class Atom { MotifHints, NetWmState, SkipTaskbar, Count };

constexpr std::array<const char*, static_cast<std::size_t>(Atom::Count)> kAtomNames{
    "_MOTIF_WM_HINTS", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"};

// Interning waits for the server's reply, hence the cache. XCB_ATOM_NONE is 0, so the zeroed array
// reads as not asked yet, and a failed reply leaves its slot empty for the next call to try again.
xcb_atom_t AtomOf(xcb_connection_t* c, Atom which) {
    // One connection for the life of the program: each name is asked for once.
    static std::array<xcb_atom_t, kAtomNames.size()> atoms{};
    const auto i = static_cast<std::size_t>(which);
    if (atoms[i] == XCB_ATOM_NONE) {
        const char* name = kAtomNames[i];
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
            c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
            atoms[i] = reply->atom;
            std::free(reply);
        }
    }
    return atoms[i];
}

void AddSkipTaskbar(xcb_connection_t* c, xcb_window_t id) {
    const xcb_atom_t state = AtomOf(c, Atom::NetWmState);
    const xcb_atom_t skip = AtomOf(c, Atom::SkipTaskbar);
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
        return;
    }
    // The states already there are kept; the toolkit merges its own in the same way
    // when it maps the window.
    std::vector<xcb_atom_t> states;
    // The limit of 1024 counts 32-bit units, but the reply's value length counts bytes, so it is
    // divided by 4 below: two states arrive as 8 bytes.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (xcb_atom_t a : states) {
        if (a == skip) {
            return;
        }
    }
    states.push_back(skip);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
}

// A window without a native window is left alone, because winId() would create one as a side
// effect.
void ApplyHints(QWidget* window, bool skipTaskbar) {
    // Other platforms may answer for X11 too (offscreen does), without a connection.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb") ||
        !window->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const MotifHints hints = MotifHintsFor(window->windowFlags(), FixedSize(window));
    if (hints.flags != 0) {
        const xcb_atom_t motif = AtomOf(c, Atom::MotifHints);
        // The two last fields (input mode, status) are not used.
        const std::array<std::uint32_t, 5> data{hints.flags, hints.functions, hints.decorations, 0,
                                                0};
        if (motif != XCB_ATOM_NONE) {
            // The property's type is its own atom. The whole value is replaced, so bits written at
            // an earlier show do not linger after the flags change.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, data.size(),
                                data.data());
        }
    }
    if (skipTaskbar) {
        AddSkipTaskbar(c, id);
    }
    xcb_flush(c);
}

#else

void ApplyHints(QWidget*, bool) {}

#endif

// A window's show event comes after its native window is made and before it is
// mapped: the one moment when a window manager still reads the hints afresh.
class FrameHintKeeper : public QObject {
  public:
    FrameHintKeeper(QWidget* window, bool skipTaskbar)
        : QObject(window), skipTaskbar_(skipTaskbar) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            ApplyHints(static_cast<QWidget*>(watched), skipTaskbar_);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool skipTaskbar_;
};

// Runs done a single time and then deletes itself. The widget's show yields the native window to
// watch, and that window's first expose while it is exposed ends the wait. As a child of the
// widget, it goes unfired if the widget is destroyed first.
class FrameWatch : public QObject {
  public:
    FrameWatch(QWidget* window, std::function<void()> done)
        : QObject(window), widget_(window), done_(std::move(done)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Show) {
            // The native window exists from the show on; it is the one that is exposed.
            Watch(widget_->windowHandle());
        } else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed()) {
            Finish();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // A changed window flag can give the widget a new native window, so the filter moves from the
    // old handle to the new one. The QPointer turns null by itself if the old handle has been
    // destroyed.
    void Watch(QWindow* handle) {
        if (handle == handle_) {
            return;
        }
        if (handle_ != nullptr) {
            handle_->removeEventFilter(this);
        }
        handle_ = handle;
        if (handle_ != nullptr) {
            handle_->installEventFilter(this);
        }
    }

    // Both filters come off before done runs, so a show or expose that done itself causes cannot
    // fire it again. The callback is moved to a local to stay alive while it runs, and deletion is
    // deferred because this object's eventFilter is still on the stack.
    void Finish() {
        widget_->removeEventFilter(this);
        Watch(nullptr);
        std::function<void()> done = std::move(done_);
        deleteLater();
        if (done) {
            done();
        }
    }

    QWidget* widget_;
    QPointer<QWindow> handle_;
    std::function<void()> done_;
};

}  // namespace

MotifHints MotifHintsFor(Qt::WindowFlags flags, bool fixedSize) {
    using namespace mwm;
    if (flags.testFlag(Qt::FramelessWindowHint)) {
        // No frame at all; the functions stay the window manager's, so that a move
        // the program starts itself is still allowed.
        return {kHintDecorations, 0, 0};
    }
    if (!flags.testFlag(Qt::CustomizeWindowHint)) {
        // With flags at 0, ApplyHints writes no Motif property at all.
        return {};
    }
    // For example, a fixed-size window with a title and a close button gets functions 4 | 32 = 36
    // and decorations 2 | 8 = 10. A resizable one without a title gets functions 4 | 2 = 6 and
    // decorations 2, and returns early below, before the button flags are looked at.
    MotifHints h;
    h.flags = kHintFunctions | kHintDecorations;
    h.functions = kFuncMove;
    h.decorations = kDecorBorder;
    const bool titled = flags.testFlag(Qt::WindowTitleHint);
    if (!fixedSize) {
        h.functions |= kFuncResize;
        if (titled) {
            h.decorations |= kDecorResizeHandle;
        }
    }
    if (!titled) {
        return h;
    }
    h.decorations |= kDecorTitle;
    if (flags.testFlag(Qt::WindowSystemMenuHint)) {
        h.decorations |= kDecorMenu;
    }
    if (flags.testFlag(Qt::WindowCloseButtonHint)) {
        h.functions |= kFuncClose;
    }
    if (flags.testFlag(Qt::WindowMinimizeButtonHint)) {
        h.functions |= kFuncMinimize;
        h.decorations |= kDecorMinimize;
    }
    if (flags.testFlag(Qt::WindowMaximizeButtonHint) && !fixedSize) {
        h.functions |= kFuncMaximize;
        h.decorations |= kDecorMaximize;
    }
    return h;
}

void KeepFrameHints(QWidget* window, bool skipTaskbar) {
    if (window == nullptr) {
        return;
    }
    // The property lets SkipsTaskbar answer on any platform, while the filter keeps its own copy
    // of the value as given here. The filter acts on show events alone, so a window already
    // visible is not changed until it is shown again.
    window->setProperty(kSkipTaskbarProperty, skipTaskbar);
    window->installEventFilter(new FrameHintKeeper(window, skipTaskbar));
}

bool SkipsTaskbar(const QWidget* window) {
    return window != nullptr && window->property(kSkipTaskbarProperty).toBool();
}

void WhenFramed(QWidget* window, std::function<void()> done) {
    if (window != nullptr && done) {
        // Nobody holds the pointer: the watch belongs to the window until it deletes itself.
        new FrameWatch(window, std::move(done));
    }
}

// Flushing writes out the buffered requests but does not wait for the server to carry them out.
void SendWindowRequests() {
#ifdef ZIDER_FRAME_HINTS_X11
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr) {
        xcb_flush(c);
    }
#endif
}

int TitleBarWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and the buttons: squares as high as a bar holding the text with a
    // margin above and below; a gap between the parts and at both ends.
    constexpr int kSquares = 4;
    constexpr int kGap = 6;
    const int square = metrics.height() + 8;
    // Five parts, the title and four squares, have four gaps between them and one at each end,
    // hence kSquares + 2. With a font 16 pixels high and a title 100 wide, a square is 24 and the
    // result is 100 + 96 + 36 = 232.
    return metrics.horizontalAdvance(title) + kSquares * square + (kSquares + 2) * kGap;
}

}  // namespace zider::ui
