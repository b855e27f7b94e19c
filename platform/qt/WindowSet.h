// WindowSet: a program hub's windows, each made on first use and kept for the run.
//
// The hub gives each window type its maker once (where it also connects the window's signals to its
// flows); the set makes the window the first time it is needed, runs the common step on it (help,
// say) and hands out the same window from then on. At the end the hub unloads the windows in an
// order it states.
#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/qt/Form.h"

namespace hg {

template <typename... Windows>
class WindowSet {
public:
    explicit WindowSet(std::function<void(Form&)> onMade = {}) : onMade_(std::move(onMade)) {}
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    template <typename W>
    void setMaker(std::function<std::unique_ptr<W>()> make) {
        std::get<Slot<W>>(slots_).make = std::move(make);
    }

    // Made on first use by the maker the hub gave it.
    template <typename W>
    W& get() {
        Slot<W>& slot = std::get<Slot<W>>(slots_);
        if (!slot.window) {
            slot.window = slot.make();
            if (onMade_)
                onMade_(*slot.window);
        }
        return *slot.window;
    }

    template <typename W>
    W* ifMade() const {
        return std::get<Slot<W>>(slots_).window.get();
    }

    // Unloads, in the order given, each of these windows that is made and loaded.
    template <typename... Order>
    void unload() {
        (unloadOne(ifMade<Order>()), ...);
    }

private:
    template <typename W>
    struct Slot {
        std::function<std::unique_ptr<W>()> make;
        std::unique_ptr<W> window;
    };

    static void unloadOne(Form* window) {
        if (window != nullptr && window->isLoaded())
            window->unload();
    }

    std::function<void(Form&)> onMade_;
    std::tuple<Slot<Windows>...> slots_;
};

}  // namespace hg
