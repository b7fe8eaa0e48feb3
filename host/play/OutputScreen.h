// play's clean output: the show alone, without the panel or the pointer, full screen on a monitor
// of its own while the control window keeps the panel and a preview. On a desktop with one
// monitor it is a second window (full screen with F) so that the control window stays in sight.
#pragma once

#include "host/play/PictureFit.h"
#include "host/play/PictureView.h"
#include "platform/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

class OutputScreen {
public:
    // Opens the output on the monitor named by which: its number as monitors() lists them from 1,
    // or its name; empty for the first monitor the control window is not on. A monitor that is
    // not there is told in *warning (one line) and the output opens as a window. width x height
    // is the show's size: the window's size, within the monitor's work area, beside the control
    // window and never over its panel (the panelWidth units at its right edge) when they share a
    // monitor. Throws host::Error when no window opens.
    OutputScreen(platform::Window& control, int panelWidth, const std::string& which, int width, int height,
                 std::string* warning);
    ~OutputScreen();

    // Shows the width x height texture (made in the control window's context, which is current
    // again afterwards), fitted to the whole output.
    void show(uint32_t texture, int width, int height, Fit fit);
    // The keys pressed in the output window since the last call.
    std::vector<platform::Key> keys() { return window_->pollKeys(); }
    bool closeRequested() const { return window_->closeRequested(); }
    void toggleFullScreen() { window_->toggleFullScreen(); }
    // Where the output is, for the one line play prints: "monitor 2 "HDMI-1" 1920x1080" or "a window".
    const std::string& where() const { return where_; }

private:
    platform::Window& control_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<PictureView> view_;
    std::string where_;
};

}  // namespace host
