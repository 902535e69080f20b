/*
 * Tests the tray and window-event handlers against a fake app holding two windows, "auth" and
 * "main", with a LastWindow record kept in its state. Closing a window is turned into hiding it
 * and remembering its label. The release of a left click on the tray icon brings the remembered
 * window back, and so does the open item. Other clicks and unknown items do nothing, and the quit
 * item calls the quit callback. Further tests pin down the tray's id, tooltip and items,
 * relabelling, a failed creation, and the maximised state sent on resize.
 */
#include "tray/tray.hpp"

#include <gtest/gtest.h>

#include "support/fake_app.hpp"
#include "tray/last_window.hpp"

namespace kelvaran {
namespace {

using testing::FakeApp;

class TrayTest : public ::testing::Test {
  protected:
    // A fresh LastWindow is placed in the app state before any handler runs, and the handlers read
    // and write it there.
    void SetUp() override {
        auth_ = app_.add_window("auth");
        main_ = app_.add_window("main");
        app_.state().manage(std::make_shared<LastWindow>());
    }

    // Every close in these tests must be prevented: the handler keeps the window and hides it
    // instead.
    void close(host::Window& window) {
        host::WindowEvent event;
        event.kind = host::WindowEvent::Kind::close_requested;
        on_window_event(app_, window, event);
        EXPECT_TRUE(event.close_prevented);
    }

    FakeApp app_;
    std::shared_ptr<testing::FakeWindow> auth_;
    std::shared_ptr<testing::FakeWindow> main_;
    // Counts the calls to the quit callback passed to create_tray_icon.
    int quits_ = 0;
};

TEST_F(TrayTest, ClosingHidesTheWindowAndTheTrayBringsItBack) {
    main_->set_visible(true);
    close(*main_);
    EXPECT_FALSE(main_->visible());
    // The label of the closed window is the one the tray will show again.
    EXPECT_EQ(app_.state().get<LastWindow>()->label, "main");

    ASSERT_TRUE(create_tray_icon(app_, {}, [this](host::App&) { ++quits_; }));
    (void)main_->minimize();
    // spec is a copy of the tray's description, but its handlers still act on app_.
    const auto spec = *app_.tray();
    spec.on_icon_event(
        app_, {host::TrayIconEvent::Kind::click, host::MouseButton::left, host::ButtonState::down});
    EXPECT_FALSE(main_->visible()) << "a press alone does nothing";
    spec.on_icon_event(
        app_, {host::TrayIconEvent::Kind::click, host::MouseButton::left, host::ButtonState::up});
    EXPECT_TRUE(main_->visible());
    EXPECT_FALSE(main_->minimized());
    EXPECT_TRUE(main_->focused());
    const auto requests = main_->requests();
    // The window was minimised before the click, so the last three requests must be unminimize,
    // show and set_focus, in that order.
    const std::vector<std::string> last_three(requests.end() - 3, requests.end());
    EXPECT_EQ(last_three, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST_F(TrayTest, TheLastWindowStaysAuthUntilAWindowIsClosed) {
    ASSERT_TRUE(create_tray_icon(app_, {}, nullptr));
    main_->set_visible(true);  // a sign-in showed main; nothing was closed
    // No close has updated LastWindow, so opening shows auth, not the visible main window.
    app_.tray()->on_menu_event(app_, kTrayOpenItem);
    EXPECT_TRUE(auth_->visible());
    EXPECT_TRUE(auth_->focused());
}

TEST_F(TrayTest, OtherIconEventsAndUnknownItemsDoNothing) {
    ASSERT_TRUE(create_tray_icon(app_, {}, [this](host::App&) { ++quits_; }));
    const auto spec = *app_.tray();
    // Right and middle releases and a left double click are ignored. Only the release of a left
    // single click acts.
    for (auto button : {host::MouseButton::right, host::MouseButton::middle}) {
        spec.on_icon_event(app_, {host::TrayIconEvent::Kind::click, button, host::ButtonState::up});
    }
    spec.on_icon_event(app_, {host::TrayIconEvent::Kind::double_click, host::MouseButton::left,
                              host::ButtonState::up});
    spec.on_menu_event(app_, "tray_other");
    EXPECT_FALSE(auth_->visible());
    EXPECT_EQ(quits_, 0);
    spec.on_menu_event(app_, kTrayQuitItem);
    EXPECT_EQ(quits_, 1);
}

TEST_F(TrayTest, TheTrayHasItsIdTooltipAndOrderedItems) {
    // The icon bytes pass through unchanged. The menu holds exactly the open and quit items in
    // that order, and a left click does not pop it up.
    ASSERT_TRUE(create_tray_icon(app_, {1, 2, 3, 4}, nullptr));
    const auto spec = *app_.tray();
    EXPECT_EQ(spec.id, "kelvaran-tray");
    EXPECT_EQ(spec.tooltip, "Kelvaran Launcher");
    EXPECT_FALSE(spec.menu_on_left_click);
    EXPECT_EQ(spec.icon_rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(spec.menu.size(), 2u);
    EXPECT_EQ(spec.menu[0]->id(), "tray_open");
    EXPECT_EQ(spec.menu[0]->text(), "Ouvrir Kelvaran");
    EXPECT_EQ(spec.menu[1]->id(), "tray_quit");
    EXPECT_EQ(spec.menu[1]->text(), "Quitter");
}

TEST_F(TrayTest, RelabellingChangesTheTextsAndKeepsTheIds) {
    ASSERT_TRUE(create_tray_icon(app_, {}, nullptr));
    ASSERT_TRUE(set_tray_labels(app_, "Open Kelvaran", "Quit"));
    const auto spec = *app_.tray();
    EXPECT_EQ(spec.menu[0]->text(), "Open Kelvaran");
    EXPECT_EQ(spec.menu[0]->id(), "tray_open");
    EXPECT_EQ(spec.menu[1]->text(), "Quit");
    // Empty labels are set as given. spec was copied before the relabelling yet sees the new
    // texts, because its menu refers to the same items.
    ASSERT_TRUE(set_tray_labels(app_, "", ""));
    EXPECT_EQ(spec.menu[0]->text(), "");
    EXPECT_EQ(spec.menu[1]->text(), "");
}

TEST_F(TrayTest, AFailureToMakeTheTrayIsReported) {
    // When the tray cannot be made, the fake's message comes back unchanged and no TrayMenuItems
    // are stored in the state.
    app_.fail_tray("tray", "no tray host");
    auto made = create_tray_icon(app_, {}, nullptr);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "no tray host");
    EXPECT_FALSE(app_.state().get<TrayMenuItems>());
}

TEST_F(TrayTest, AResizeSendsTheMaximisedStateToTheWindowsLabel) {
    main_->set_maximized(true);
    host::WindowEvent resized;
    resized.kind = host::WindowEvent::Kind::resized;
    on_window_event(app_, *main_, resized);
    // Even after is_maximized fails, the handler still emits the event, reporting false. Each
    // event goes to the window's own label, and a resize is never prevented.
    main_->fail_request("is_maximized", "gone");
    on_window_event(app_, *main_, resized);
    const auto events = app_.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, "main");
    EXPECT_EQ(events[0].event, "launcher://window_state");
    EXPECT_EQ(events[0].payload, (nlohmann::json{{"maximized", true}}));
    EXPECT_EQ(events[1].payload, (nlohmann::json{{"maximized", false}}));
    EXPECT_FALSE(resized.close_prevented);
}

}  // namespace
}  // namespace kelvaran
