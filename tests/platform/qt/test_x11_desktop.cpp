// X11Desktop on a real X server (Xvfb, no window manager): the keyboard grab, pointer confinement,
// finding and closing windows by title, grab retries and topmost raising. Input comes through
// XTEST (xdotool without --window), the way a user's keys do, so the grabs apply to it.
#include "platform/qt/X11Desktop.h"

#include "platform/qt/LinuxPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Another X client with windows of its own: what it receives shows what the grabs kept from it.
class OtherClient {
public:
    // Connects to the display that the environment names and keeps the first screen. screen_
    // points into the setup data owned by the connection, so it is valid only until the destructor
    // disconnects.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    xcb_connection_t* connection() { return connection_; }
    xcb_window_t root() const { return screen_->root; }

    // Creates a top-level window with the root visual that selects key and button presses, so this
    // client sees those events when its window is focused or clicked. With map false it exists but
    // stays unmapped.
    xcb_window_t makeWindow(int x, int y, int width, int height, bool map) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK,
                          values);
        if (map)
            xcb_map_window(connection_, window);
        // A round trip, so the server has created and possibly mapped the window before the caller
        // acts on it.
        sync();
        return window;
    }
    // Interns name, creating the atom if needed because only_if_exists is 0. The reply is freed
    // after its atom is read.
    xcb_atom_t atom(const char* name) {
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }
    // Replaces property with text as 8-bit data of the given type, e.g. WM_NAME as STRING or
    // _NET_WM_NAME as UTF8_STRING. The length comes from strlen, so no terminating zero is stored.
    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const char* text) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<std::uint32_t>(std::strlen(text)), text);
        sync();
    }
    // Gives window the keyboard focus, which reverts to the pointer root if the window goes away,
    // so typed keys reach this client when no grab is in force.
    void focus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }
    // A round trip, so everything the server had for us has arrived.
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // Drains every event queued for this client after a round trip. The caller owns the returned
    // pointers and must free each one.
    std::vector<xcb_generic_event_t*> events() {
        sync();
        std::vector<xcb_generic_event_t*> all;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) all.push_back(event);
        return all;
    }
    // Counts one event type and frees every pending event, which empties the queue, so each call
    // counts only what arrived since the previous one.
    int countEvents(std::uint8_t type) {
        int count = 0;
        for (xcb_generic_event_t* event : events()) {
            // The top bit of response_type marks an event another client sent with SendEvent.
            // Masking it off lets such events count as well.
            count += (event->response_type & 0x7F) == type;
            std::free(event);
        }
        return count;
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
};

// Runs xdotool to completion and fails if its exit code is not 0. As an ASSERT inside a void
// helper, it ends only this helper and not the calling test.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// The pointer position in root coordinates, asked through the other client's connection so the
// answer comes from the server and not from Qt's state.
QPoint pointer(OtherClient& client) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        client.connection(), xcb_query_pointer(client.connection(), client.root()), nullptr);
    const QPoint at(reply->root_x, reply->root_y);
    std::free(reply);
    return at;
}

// A top-level window of ours with a line edit and a button, at a known place.
struct OurWindow {
    // window is built first, then the edit and button parented to it, which window deletes along
    // with itself.
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QPushButton* button = new QPushButton("OK", &window);
    int clicks = 0;

    // Waits until the window is exposed so X has mapped it before any grab or typing. Focusing the
    // edit only after that makes typed keys land in it.
    explicit OurWindow(const QRect& geometry) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(geometry);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
    }
    // The native X id, compared with what the desktop reports for its grabs and with the children
    // in the stacking tree.
    xcb_window_t id() const { return static_cast<xcb_window_t>(window.winId()); }
};

// create() returns null without an X server. The EXPECT records why, and each test then stops at
// its ASSERT_NE.
std::unique_ptr<hg::X11Desktop> makeDesktop() {
    std::unique_ptr<hg::X11Desktop> desktop = hg::X11Desktop::create();
    EXPECT_NE(desktop, nullptr) << "run under an X server";
    return desktop;
}

TEST(X11Desktop, KeyboardGrabKeepsKeysFromOtherClientsAndGivesThemToOurWindow) {
    auto desktop = makeDesktop();
    ASSERT_NE(desktop, nullptr);
    OurWindow ours(QRect(100, 100, 300, 120));
    OtherClient other;
    const xcb_window_t theirs = other.makeWindow(500, 500, 200, 200, true);
    other.focus(theirs);
    // Baseline: the focused window of the other client receives both presses typed through XTEST.
    xdotool({"type", "--delay", "1", "ab"});
    ASSERT_EQ(other.countEvents(XCB_KEY_PRESS), 2)
        << "without the grab the other client has the keys";

    // With an attention window set, starting the screen saver grabs the keyboard on that window.
    desktop->setAttentionWindow(&ours.window);
    desktop->setScreenSaverRunning(true);
    ASSERT_TRUE(desktop->holdsKeyboard());
    EXPECT_EQ(desktop->keyboardGrabWindow(), ours.id());
    xdotool({"type", "--delay", "1", "hello"});
    // Key combinations that a desktop would otherwise act on are sent too. Only hello may end up
    // in the edit, and the other client must get none of it.
    xdotool({"key", "alt+Tab", "ctrl+alt+Delete"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ours.edit->text() == "hello"; }))
        << ours.edit->text().toStdString();
    EXPECT_EQ(other.countEvents(XCB_KEY_PRESS), 0);

    // Stopping the screen saver releases the grab, and keys go to the focused other window again.
    desktop->setScreenSaverRunning(false);
    EXPECT_FALSE(desktop->holdsKeyboard());
    other.focus(theirs);
    xdotool({"type", "--delay", "1", "z"});
    EXPECT_EQ(other.countEvents(XCB_KEY_PRESS), 1);
}

TEST(X11Desktop, GrabsFollowTheAttentionWindowAndConfineThePointer) {
    auto desktop = makeDesktop();
    ASSERT_NE(desktop, nullptr);
    OurWindow first(QRect(100, 100, 300, 120));
    OurWindow second(QRect(600, 400, 300, 120));
    OtherClient other;

    // Here the screen saver starts before any attention window exists, the reverse of the previous
    // test. The grab is expected on the window given afterwards.
    desktop->setScreenSaverRunning(true);
    desktop->setAttentionWindow(&first.window);
    // The pointer is confined to the first window, so the move far outside below ends inside its
    // frame.
    desktop->confinePointer(first.window);
    ASSERT_TRUE(desktop->holdsPointer());
    xdotool({"mousemove", "1000", "900"});
    const QRect inside = first.window.frameGeometry();
    EXPECT_TRUE(inside.contains(pointer(other))) << pointer(other).x() << "," << pointer(other).y();

    // Clicks inside still reach our controls under the grab.
    const QPoint button = first.button->mapToGlobal(first.button->rect().center());
    xdotool({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.clicks == 1; }));

    // The active dialog changes: both grabs move with it.
    desktop->setAttentionWindow(&second.window);
    desktop->confinePointer(second.window);
    EXPECT_EQ(desktop->keyboardGrabWindow(), second.id());
    EXPECT_EQ(desktop->pointerGrabWindow(), second.id());
    // A move towards the top-left corner is held inside the second window.
    xdotool({"mousemove", "10", "10"});
    EXPECT_TRUE(second.window.frameGeometry().contains(pointer(other)));

    // Hidden, the dialog cannot hold the grabs: the keyboard goes to the window still shown.
    second.window.hide();
    // The keyboard grab moves to the first window, still shown, while the pointer grab is dropped
    // and reported as 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->keyboardGrabWindow() == first.id(); }));
    EXPECT_EQ(desktop->pointerGrabWindow(), 0u);
    desktop->releasePointer();
    desktop->setScreenSaverRunning(false);
    // With the pointer released and the screen saver stopped, the pointer reaches the requested
    // spot exactly.
    xdotool({"mousemove", "1000", "900"});
    EXPECT_EQ(pointer(other), QPoint(1000, 900));
}

TEST(X11Desktop, FindsMappedWindowsByExactTitleAndAsksThemToClose) {
    auto desktop = makeDesktop();
    ASSERT_NE(desktop, nullptr);
    OtherClient other;
    const xcb_atom_t utf8 = other.atom("UTF8_STRING");
    const xcb_atom_t netWmName = other.atom("_NET_WM_NAME");
    const xcb_atom_t protocols = other.atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = other.atom("WM_DELETE_WINDOW");
    const xcb_atom_t closeWindow = other.atom("_NET_CLOSE_WINDOW");

    // Same title as the prompt but never mapped, so findWindow has to skip it and return the
    // mapped one.
    const xcb_window_t hidden = other.makeWindow(0, 0, 50, 50, false);
    other.setText(hidden, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Enter Windows Password");
    const xcb_window_t prompt = other.makeWindow(0, 0, 50, 50, true);
    other.setText(prompt, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Enter Windows Password");
    // Only the prompt lists WM_DELETE_WINDOW in WM_PROTOCOLS. The shell lists nothing, and that
    // decides how each one is asked to close below.
    xcb_change_property(other.connection(), XCB_PROP_MODE_REPLACE, prompt, protocols, XCB_ATOM_ATOM,
                        32, 1, &deleteWindow);
    const xcb_window_t shell = other.makeWindow(0, 0, 50, 50, true);
    // The shell's title exists only as UTF-8 in _NET_WM_NAME, so findWindow has to read that
    // property and not just WM_NAME.
    other.setText(shell, netWmName, utf8, "Program Manager \xE2\x9C\x93");
    QWidget ownWindow;
    // One of our own windows, which must be found too, under the id of its native window handle.
    ownWindow.setWindowTitle("Hallgard Pro Login");
    ownWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ownWindow));

    EXPECT_EQ(desktop->findWindow("Enter Windows Password"), prompt);
    EXPECT_EQ(desktop->findWindow(QString::fromUtf8("Program Manager \xE2\x9C\x93")), shell);
    EXPECT_EQ(desktop->findWindow("Hallgard Pro Login"),
              static_cast<hg::WindowHandle>(ownWindow.windowHandle()->winId()));
    // Matching is exact: a different case, a shorter title or a prefix of a real title all give
    // nothing.
    for (const char* absent :
         {"Enter Password", "enter windows password", "Enter Windows", "Program Manager"}) {
        EXPECT_EQ(desktop->findWindow(absent), std::nullopt) << absent;
    }

    // Listing WM_DELETE_WINDOW: the window itself is asked. Otherwise the window manager is.
    const std::uint32_t redirect[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
    // Selecting substructure redirect on the root makes this client act as the window manager, so
    // client messages sent to the root reach it. Old events are drained so only the requests below
    // are collected.
    xcb_change_window_attributes(other.connection(), other.root(), XCB_CW_EVENT_MASK, redirect);
    other.sync();
    (void)other.events();
    ASSERT_TRUE(desktop->askToClose(prompt));
    ASSERT_TRUE(desktop->askToClose(shell));
    EXPECT_FALSE(desktop->askToClose(0x7FFFFF));
    std::vector<std::pair<xcb_window_t, xcb_atom_t>> asked;
    // Records each client message as its window plus what was asked: for WM_PROTOCOLS the protocol
    // in the first data word, otherwise the message type itself.
    for (xcb_generic_event_t* event : other.events()) {
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            asked.emplace_back(message->window, message->type == protocols ? message->data.data32[0]
                                                                           : message->type);
        }
        std::free(event);
    }
    // The prompt is sent WM_DELETE_WINDOW directly, while the shell's request goes out as
    // _NET_CLOSE_WINDOW, in the order the calls were made.
    EXPECT_EQ(asked, (std::vector<std::pair<xcb_window_t, xcb_atom_t>>{{prompt, deleteWindow},
                                                                       {shell, closeWindow}}));
}

// Captures what is written to stderr while it lives.
class StderrCapture {
public:
    // Points descriptor 2 at the write end of a non-blocking pipe and keeps a duplicate of the old
    // stderr so it can be put back.
    StderrCapture() {
        EXPECT_EQ(::pipe2(ends_, O_NONBLOCK), 0);
        saved_ = ::dup(2);
        ::dup2(ends_[1], 2);
    }
    // stderr is restored before anything is closed, so later output goes where it went before.
    ~StderrCapture() {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    std::string text() {
        std::string all;
        char buffer[512];
        ssize_t got;
        // The pipe is non-blocking, so read returns at once when it is empty and the loop stops
        // instead of waiting.
        while ((got = ::read(ends_[0], buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(got));
        return all;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    // Resumes one character after each hit, so overlapping matches count: "aa" in "aaa" is found
    // at 0 and at 1, giving 2.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(X11Desktop, RetriesWhileAnotherClientHoldsTheKeyboardAndSaysSoOnce) {
    auto desktop = makeDesktop();
    ASSERT_NE(desktop, nullptr);
    OurWindow ours(QRect(100, 100, 300, 120));
    OtherClient other;
    const xcb_window_t theirs = other.makeWindow(500, 500, 200, 200, true);
    // The other client takes the keyboard first, so the desktop's own grab cannot succeed yet.
    xcb_grab_keyboard_reply_t* held =
        xcb_grab_keyboard_reply(other.connection(),
                                xcb_grab_keyboard(other.connection(), 1, theirs, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    ASSERT_EQ(held->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(held);

    StderrCapture stderrText;
    desktop->setAttentionWindow(&ours.window);
    desktop->setScreenSaverRunning(true);
    EXPECT_FALSE(desktop->holdsKeyboard());
    QTest::qWait(350);  // a few retries while the other client keeps it
    // Still not held after about 350 ms, which shows the desktop keeps trying without giving up.
    EXPECT_FALSE(desktop->holdsKeyboard());
    xcb_ungrab_keyboard(other.connection(), XCB_CURRENT_TIME);
    other.sync();
    // Once the other client lets go, a later retry takes the keyboard with no further call from
    // the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->holdsKeyboard(); }));
    const std::string said = stderrText.text();
    // Across all those retries, the refusal is written exactly once and the success once.
    EXPECT_EQ(occurrences(said, "the keyboard is not locked: another program holds the keyboard"),
              1)
        << said;
    EXPECT_EQ(occurrences(said, "the keyboard is locked"), 1) << said;

    // Both wanted and the other client holds the pointer: the keyboard won alone is given back
    // until both can be had.
    desktop->setScreenSaverRunning(false);
    xcb_grab_pointer_reply_t* pointerHeld = xcb_grab_pointer_reply(
        other.connection(),
        xcb_grab_pointer(other.connection(), 1, theirs, XCB_EVENT_MASK_BUTTON_PRESS,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr);
    ASSERT_EQ(pointerHeld->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(pointerHeld);
    // The pointer is now held by the other client while both grabs are wanted. Neither counts as
    // held until the pointer is freed, and then both are taken.
    desktop->confinePointer(ours.window);
    desktop->setScreenSaverRunning(true);
    EXPECT_FALSE(desktop->holdsKeyboard());
    EXPECT_FALSE(desktop->holdsPointer());
    xcb_ungrab_pointer(other.connection(), XCB_CURRENT_TIME);
    other.sync();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return desktop->holdsKeyboard() && desktop->holdsPointer(); }));
    desktop->releasePointer();
    desktop->setScreenSaverRunning(false);
}

TEST(X11Desktop, RefreshKeepsOurWindowsAboveOthersInBandsAndLeavesASteadyScreenAlone) {
    auto desktop = makeDesktop();
    ASSERT_NE(desktop, nullptr);
    OurWindow cover(QRect(0, 0, 1280, 1024));
    OurWindow topmost(QRect(100, 100, 300, 120));
    OurWindow attended(QRect(500, 100, 300, 120));
    // Sets the stay-on-top hint on the topmost window, which the next two lines check: it stays
    // visible and carries the flag.
    desktop->setTopmost(topmost.window, true);
    EXPECT_TRUE(topmost.window.isVisible()) << "the hint is set without hiding the window";
    EXPECT_TRUE(topmost.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    desktop->setAttentionWindow(&attended.window);
    OtherClient other;
    const xcb_window_t foreign = other.makeWindow(0, 0, 800, 600, true);  // mapped last: on top
    cover.window.raise();                                                 // and ours out of order

    // Lists the four windows of interest in the root's stacking order, bottom first, as query_tree
    // returns them, ignoring all other children.
    auto stacking = [&] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
            other.connection(), xcb_query_tree(other.connection(), other.root()), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> order;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == foreign || children[i] == cover.id() ||
                children[i] == topmost.id() || children[i] == attended.id())
                order.push_back(children[i]);
        }
        std::free(tree);
        return order;
    };
    // Wanted order from the bottom: the foreign window, our plain cover, the topmost window, and
    // the attention window highest.
    const std::vector<xcb_window_t> wanted{foreign, cover.id(), topmost.id(), attended.id()};
    // The starting order must differ from the wanted one, or refresh would have nothing to prove.
    ASSERT_NE(stacking(), wanted);
    desktop->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stacking() == wanted; }));

    // Steady: further ticks restack nothing, so nothing is uncovered and repainted.
    const std::uint32_t watch[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    // Substructure notifications on the root report each restack as a ConfigureNotify. Earlier
    // events are drained so only the five ticks below count.
    xcb_change_window_attributes(other.connection(), other.root(), XCB_CW_EVENT_MASK, watch);
    (void)other.events();
    for (int tick = 0; tick < 5; ++tick) desktop->refresh();
    EXPECT_EQ(other.countEvents(XCB_CONFIGURE_NOTIFY), 0);

    desktop->setTopmost(topmost.window, false);
    EXPECT_FALSE(topmost.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    desktop->setAttentionWindow(nullptr);
}

// Whether some client selects these events on the root window.
bool rootWatchedFor(OtherClient& other, std::uint32_t mask) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        other.connection(), xcb_get_window_attributes(other.connection(), other.root()), nullptr);
    const bool watched = (attributes->all_event_masks & mask) != 0;
    std::free(attributes);
    return watched;
}

// Watching, the desktop answers the X server's events with no refresh and no poll: a window that
// comes up or is retitled is reported, a window raised over ours is put back under them, a
// keyboard grab taken from us is taken again.
TEST(X11Desktop, WatchingAnswersWindowsComingRetitledAndRaisedAndAGrabLost) {
    auto desktop = makeDesktop();
    ASSERT_NE(desktop, nullptr);
    OurWindow cover(QRect(0, 0, 1280, 1024));
    OtherClient other;
    const xcb_window_t early = other.makeWindow(0, 0, 50, 50, true);
    int reports = 0;
    // watchWindows reports whether watching started. Afterwards some client must select
    // substructure notifications on the root.
    ASSERT_TRUE(desktop->watchWindows([&] { ++reports; }));
    EXPECT_TRUE(rootWatchedFor(other, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY));
    ASSERT_EQ(desktop->findWindow("Enter Password"), std::nullopt);  // looks at `early` once

    // A new window mapped with its title: reported, and ours go back over it.
    const xcb_window_t prompt = other.makeWindow(0, 0, 300, 200, false);
    other.setText(prompt, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Enter Network Password");
    xcb_map_window(other.connection(), prompt);
    other.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports > 0; }));
    EXPECT_EQ(desktop->findWindow("Enter Network Password"), prompt);
    // True when cover is the last child the root lists, which is the top of the stack.
    auto coverOnTop = [&] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
            other.connection(), xcb_query_tree(other.connection(), other.root()), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        const bool top = count > 0 && children[count - 1] == cover.id();
        std::free(tree);
        return top;
    };
    EXPECT_TRUE(QTest::qWaitFor(coverOnTop));

    // A window that was there before takes a title later; then one is raised over ours.
    const int before = reports;
    other.setText(early, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Enter Password");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports > before; }));
    EXPECT_EQ(desktop->findWindow("Enter Password"), early);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    // Raises early above everything. Right after the round trip cover is no longer on top, and the
    // desktop then puts ours back without any refresh from the test.
    xcb_configure_window(other.connection(), early, XCB_CONFIG_WINDOW_STACK_MODE, above);
    other.sync();
    EXPECT_FALSE(coverOnTop());
    EXPECT_TRUE(QTest::qWaitFor(coverOnTop));

    // The keyboard grab ends behind the desktop's back (as when a popup's grab comes and goes).
    desktop->setAttentionWindow(&cover.window);
    desktop->setScreenSaverRunning(true);
    ASSERT_TRUE(desktop->holdsKeyboard());
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The ungrab is sent on the application's own X connection and flushed at once, without going
    // through the desktop.
    xcb_ungrab_keyboard(x11->connection(), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
    // Tests whether the keyboard is free: the other client tries a grab on the root and releases
    // it at once if it succeeds. The wait passes when the attempt fails, meaning the desktop has
    // grabbed again.
    auto otherGetsTheKeyboard = [&] {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            other.connection(),
            xcb_grab_keyboard(other.connection(), 1, other.root(), XCB_CURRENT_TIME,
                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool got = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (got)
            xcb_ungrab_keyboard(other.connection(), XCB_CURRENT_TIME);
        other.sync();
        return got;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !otherGetsTheKeyboard(); }));
    EXPECT_TRUE(desktop->holdsKeyboard());
    desktop->setScreenSaverRunning(false);

    // Stopped: the root is left as it was.
    desktop->watchWindows({});
    (void)desktop->findWindow("none");  // a round trip: the server has what was sent before
    // After watching stops with an empty callback, no client may select substructure notifications
    // on the root any more.
    EXPECT_FALSE(rootWatchedFor(other, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY));
}

TEST(X11Desktop, IsTheDesktopOfAProgramOnAnXServer) {
    QString whyNot;
    const std::unique_ptr<hg::Desktop> desktop = hg::createDesktop(whyNot);
    // createDesktop picks the implementation: on an X server it must be X11Desktop, and whyNot is
    // printed if it is not.
    EXPECT_NE(dynamic_cast<hg::X11Desktop*>(desktop.get()), nullptr) << whyNot.toStdString();
}

}  // namespace
