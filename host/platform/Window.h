// A window on the desktop with an OpenGL 4.1 core context, for veilrun-host play: its keys, its
// size, full screen on a monitor, and the window-system half of the control panel (Dear ImGui's
// platform backend). Which toolkit makes it is the platform's business: GLFW on Linux.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The keys play answers, whatever the window system calls them.
enum class Key { Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, F1, F, O, Escape, S, T, R, G };

// A monitor as the window system places it: its whole area and the part windows may take (less
// the desktop's bars), in screen units; scale is its content scale (2 on a screen set to 200 %).
struct Monitor {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
    float scale = 1;
    int refreshRate = 60;  // 60 when the window system does not say
};

class Window {
public:
    virtual ~Window() = default;

    // Makes the window's context current (each window has its own; they share textures).
    virtual void makeCurrent() = 0;
    // Shows the window's back buffer.
    virtual void swapBuffers() = 0;
    // Whether swapBuffers waits for the display's refresh.
    virtual void setVsync(bool on) = 0;
    // Takes the window system's events; answers the keys pressed in this window since the last
    // call, in order.
    virtual std::vector<Key> pollKeys() = 0;
    // True once the user closed the window.
    virtual bool closeRequested() const = 0;
    // The drawable size in pixels (not screen units).
    virtual void framebufferSize(int* width, int* height) const = 0;
    // Where the window is on the desktop and its size, in screen units.
    virtual void placement(int* x, int* y, int* width, int* height) const = 0;
    // Between the window and the whole of the monitor it is on.
    virtual void toggleFullScreen() = 0;
    // Full screen on monitors()[index], and the pointer hidden over the window.
    virtual void showFullScreenOn(size_t index) = 0;
    virtual void hideCursor() = 0;
    // The content scale of the monitor the window is on (1 when the window system does not say).
    virtual float contentScale() const = 0;
    // The display's refresh rate in frames per second (60 when the window system does not say).
    virtual int refreshRate() const = 0;

    // Dear ImGui's platform half for this window: set up after ImGui::CreateContext, a new frame
    // before each ImGui::NewFrame, shut down before ImGui::DestroyContext.
    virtual void initPanelBackend() = 0;
    virtual void newPanelFrame() = 0;
    virtual void shutdownPanelBackend() = 0;

    // A window of width x height pixels titled title, at x, y when given (else where the window
    // system puts it), its 4.1 core context current and GLEW initialised, sharing textures with
    // shareWith when given; null with a one-line reason in *error (no display, no such context).
    static std::unique_ptr<Window> create(const std::string& title, int width, int height, std::string* error,
                                          Window* shareWith = nullptr, const int* position = nullptr);
};

// What to do when the display goes away under the program (the X server ended, the window killed
// by it): lastWords runs on the thread that met the loss, then the program ends with status 0,
// as no window call can go on. Null forgets it.
void onDisplayLost(std::function<void()> lastWords);

// The monitors, the primary first; empty with a one-line reason in *error when there is no display.
// The first call opens the display for the rest of the run: windows opened after it use the same
// connection.
std::vector<Monitor> monitors(std::string* error);

}  // namespace platform
