// The tray icon as the launcher sees it: a tooltip, an image and an ordered menu of items whose
// labels can change. The desktop host shows a real icon; the browser host keeps a model of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran::host {

class App;

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::up;
};

// A menu item; its label changes through any handle to it.
class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual std::string id() const = 0;
    virtual std::string text() const = 0;
    virtual Status set_text(const std::string& text) = 0;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::vector<std::uint8_t> icon_rgba;  // 32x32 RGBA, or empty for no image
    std::vector<std::shared_ptr<MenuItem>> menu;
    bool menu_on_left_click = false;
    std::function<void(App&, const TrayIconEvent&)> on_icon_event;
    std::function<void(App&, const std::string& item_id)> on_menu_event;
};

class Tray {
  public:
    virtual ~Tray() = default;
    virtual std::string id() const = 0;
};

}  // namespace kelvaran::host
