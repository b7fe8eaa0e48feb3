// A window on the desktop with an OpenGL 4.1 core context, for veilrun-host play: its keys, its
// size, full screen, and the window-system half of the control panel (Dear ImGui's platform
// backend). Which toolkit makes it is the platform's business: GLFW on Linux.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The keys play answers, whatever the window system calls them.
enum class Key { Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, F1, F, Escape, S };

class Window {
public:
    virtual ~Window() = default;

    // Shows the window's back buffer.
    virtual void swapBuffers() = 0;
    // Takes the window system's events; answers the keys pressed since the last call, in order.
    virtual std::vector<Key> pollKeys() = 0;
    // True once the user closed the window.
    virtual bool closeRequested() const = 0;
    // The drawable size in pixels (not screen units).
    virtual void framebufferSize(int* width, int* height) const = 0;
    // Between the window and the whole primary screen.
    virtual void toggleFullScreen() = 0;
    // The display's refresh rate in frames per second (60 when the window system does not say).
    virtual int refreshRate() const = 0;

    // Dear ImGui's platform half for this window: set up after ImGui::CreateContext, a new frame
    // before each ImGui::NewFrame, shut down before ImGui::DestroyContext.
    virtual void initPanelBackend() = 0;
    virtual void newPanelFrame() = 0;
    virtual void shutdownPanelBackend() = 0;

    // A window of width x height pixels titled title, its 4.1 core context current and GLEW
    // initialised; null with a one-line reason in *error (no display, no such context).
    static std::unique_ptr<Window> create(const std::string& title, int width, int height, std::string* error);
};

}  // namespace platform
