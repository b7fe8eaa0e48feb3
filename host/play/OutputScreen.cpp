/*
 * Opens the picture's second window and draws a texture made in the control window's context into
 * it. The constructor picks a monitor, places the window clear of the panel, and goes full screen
 * only when there are at least two monitors. The two windows have separate GL contexts, so the
 * constructor, the destructor and show() all hand the current context back to control_ when done.
 */
#include "host/play/OutputScreen.h"

#include "host/core/Error.h"
#include "host/core/Text.h"
#include "host/media/Output.h"

#include <GL/glew.h>

#include <algorithm>

namespace host {
namespace {

std::string describe(size_t index, const platform::Monitor& m)
{
    return "monitor " + std::to_string(index + 1) + " " + quote(m.name) + " " + std::to_string(m.width) + "x" +
           std::to_string(m.height);
}

// The monitor which names, by number from 1 or by name; -1 when none is.
int findMonitor(const std::vector<platform::Monitor>& monitors, const std::string& which)
{
    // "2" gives index 1. A fraction such as "1.5" or a number past the last monitor fails here and
    // is still tried as a name.
    double number = 0;
    if (parseNumber(which, &number) && number >= 1 && number <= double(monitors.size()) && number == int(number))
        return int(number) - 1;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].name == which)
            return int(i);
    return -1;
}

}  // namespace

OutputScreen::OutputScreen(platform::Window& control, int panelWidth, const std::string& which, int width,
                           int height, std::string* warning)
    : control_(control)
{
    std::string reason;
    const std::vector<platform::Monitor> monitors = platform::monitors(&reason);
    int chosen = -1;
    if (!which.empty()) {
        chosen = findMonitor(monitors, which);
        if (chosen < 0 && warning) {
            std::string listed;
            for (size_t i = 0; i < monitors.size(); ++i)
                listed += (i ? ", " : "") + describe(i, monitors[i]);
            *warning = "--output " + quote(which) + ": no such monitor (" +
                       (monitors.empty() ? reason : "there is " + listed) + "); the output opens as a window";
        }
    } else if (monitors.size() > 1) {
        chosen = 1;  // the primary monitor is the control window's
    }
    // With one monitor the output is a window beside the control window, never over it.
    const bool fullScreen = chosen >= 0 && monitors.size() > 1;
    int size[2] = {width, height};
    int position[2] = {0, 0};
    if (!monitors.empty()) {
        const platform::Monitor& m = monitors[size_t(std::max(chosen, 0))];
        Rect c;
        control_.placement(&c.x, &c.y, &c.width, &c.height);
        // The panel's strip at the right edge: a window at x 100, 1200 wide, with a panel of 300
        // gives x 1000. The min keeps the strip inside a window narrower than the panel.
        const Rect panel{c.x + c.width - std::min(panelWidth, c.width), c.y, std::min(panelWidth, c.width), c.height};
        const Rect r = placeBeside({m.workX, m.workY, m.workWidth, m.workHeight}, c, panel, width, height);
        size[0] = r.width;
        size[1] = r.height;
        position[0] = r.x;
        position[1] = r.y;
    }
    window_ = platform::Window::create("veilrun-host output", size[0], size[1], &reason, &control, position);
    if (!window_) {
        // The caller that catches the error still finds the control window's context current.
        control_.makeCurrent();
        throw Error("the output window does not open: " + reason);
    }
    window_->hideCursor();
    window_->setVsync(true);
    if (fullScreen)
        window_->showFullScreenOn(size_t(chosen));
    where_ = fullScreen ? describe(size_t(chosen), monitors[size_t(chosen)]) : "a window";
    view_ = std::make_unique<PictureView>();
    control_.makeCurrent();
    // One window waits for the display's refresh, not both.
    control_.setVsync(false);
}

OutputScreen::~OutputScreen()
{
    // view_ has to go while the output's context is current, and before the window that context
    // belongs to.
    window_->makeCurrent();
    view_.reset();
    window_.reset();
    control_.makeCurrent();
    control_.setVsync(true);
}

void OutputScreen::show(uint32_t texture, int width, int height, Fit fit)
{
    glFlush();  // the control context's drawing into the texture, before the other context reads it
    window_->makeCurrent();
    int w = 0, h = 0;
    window_->framebufferSize(&w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    view_->draw(texture, width, height, {0, 0, w, h}, fit, true);
    window_->swapBuffers();
    control_.makeCurrent();
}

}  // namespace host
