// GLFW backend of the play window (Debian's libglfw3-dev), with Dear ImGui's GLFW backend, which
// Debian's libimgui-dev carries in its library.
#include "platform/Window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace platform {
namespace {

std::string g_lastError;  // GLFW's last complaint, for messages
// A successful acquireGlfw adds one; GLFW is terminated when releaseGlfw brings the count back to
// zero.
int g_users = 0;          // windows and queries that need GLFW initialised

void onGlfwError(int, const char* description) { g_lastError = description ? description : "unknown error"; }

std::function<void()> g_lastWords;  // onDisplayLost's

// Xlib's end for a lost display is exit(1) from inside whatever call met it; the program's last
// words (a recording finished) come first.
int onDisplayGone(Display*)
{
    // The function is moved to a local before it runs, so a call to onDisplayLost from inside it
    // cannot replace the function being executed.
    if (g_lastWords) {
        const std::function<void()> lastWords = std::move(g_lastWords);
        lastWords();
    }
    // _exit runs no exit handlers or static destructors, which might call the window system on the
    // dead connection. It does not flush the C streams either, so that is done first.
    std::fflush(nullptr);
    _exit(0);
}

// Takes one use of GLFW, to be given back with releaseGlfw. On failure the count is unchanged, so
// the caller must not release. The error callback goes in before glfwInit so that a failed start
// leaves its reason in g_lastError.
bool acquireGlfw()
{
    glfwSetErrorCallback(&onGlfwError);
    if (g_users == 0) {
        g_lastError.clear();
        if (!glfwInit())
            return false;
        XSetIOErrorHandler(&onDisplayGone);
    }
    ++g_users;
    return true;
}

void releaseGlfw()
{
    if (--g_users == 0)
        glfwTerminate();
}

// Copies what GLFW tells about a monitor. Without a video mode the size stays 0 and the refresh
// rate 60.
Monitor describe(GLFWmonitor* monitor)
{
    Monitor m;
    const char* name = glfwGetMonitorName(monitor);
    m.name = name ? name : "";
    glfwGetMonitorPos(monitor, &m.x, &m.y);
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
        m.width = mode->width;
        m.height = mode->height;
        if (mode->refreshRate > 0)
            m.refreshRate = mode->refreshRate;
    }
    glfwGetMonitorWorkarea(monitor, &m.workX, &m.workY, &m.workWidth, &m.workHeight);
    // With no usable work area reported, the whole monitor stands in for it.
    if (m.workWidth <= 0 || m.workHeight <= 0) {
        m.workX = m.x, m.workY = m.y, m.workWidth = m.width, m.workHeight = m.height;
    }
    float sx = 1, sy = 1;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    m.scale = sx > 0 ? sx : 1;
    return m;
}

// The monitors, the primary first (GLFW lists it first).
std::vector<GLFWmonitor*> glfwMonitors()
{
    // The array belongs to GLFW and is valid only until the monitors change, so its pointers are
    // copied.
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    return list ? std::vector<GLFWmonitor*>(list, list + count) : std::vector<GLFWmonitor*>{};
}

class GlfwWindow final : public Window {
public:
    // Takes over the window and the use of GLFW its creator acquired. The user pointer is how the
    // static onKey finds this object, so the object must stay at the same address.
    explicit GlfwWindow(GLFWwindow* window) : window_(window)
    {
        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, &GlfwWindow::onKey);
    }
    ~GlfwWindow() override
    {
        // The window goes first, since the release may terminate GLFW.
        glfwDestroyWindow(window_);
        releaseGlfw();
    }

    void makeCurrent() override
    {
        if (glfwGetCurrentContext() != window_)
            glfwMakeContextCurrent(window_);
    }
    void swapBuffers() override { glfwSwapBuffers(window_); }
    void setVsync(bool on) override
    {
        // The swap interval applies to the current context, so this window's context is made
        // current for the call and the earlier one, possibly none, is put back.
        GLFWwindow* current = glfwGetCurrentContext();
        glfwMakeContextCurrent(window_);
        glfwSwapInterval(on ? 1 : 0);
        glfwMakeContextCurrent(current);
    }

    std::vector<Key> pollKeys() override
    {
        // Events are handled for all windows at once. Keys pressed in another window wait in that
        // window's keys_ until its own pollKeys is called.
        glfwPollEvents();
        std::vector<Key> keys;
        keys.swap(keys_);
        return keys;
    }

    bool closeRequested() const override { return glfwWindowShouldClose(window_) != 0; }

    void framebufferSize(int* width, int* height) const override { glfwGetFramebufferSize(window_, width, height); }

    void placement(int* x, int* y, int* width, int* height) const override
    {
        glfwGetWindowPos(window_, x, y);
        glfwGetWindowSize(window_, width, height);
    }

    void toggleFullScreen() override
    {
        // A monitor is set only while the window is full screen. Going back uses the rectangle
        // fullScreenOn saved; the last 0 is a refresh rate, which GLFW ignores for a window on the
        // desktop.
        if (glfwGetWindowMonitor(window_)) {
            glfwSetWindowMonitor(window_, nullptr, windowed_[0], windowed_[1], windowed_[2], windowed_[3], 0);
            return;
        }
        fullScreenOn(monitorUnder());
    }

    void showFullScreenOn(size_t index) override
    {
        const std::vector<GLFWmonitor*> list = glfwMonitors();
        // An index past the last monitor, or the monitor already in use, changes nothing.
        if (index < list.size() && glfwGetWindowMonitor(window_) != list[index])
            fullScreenOn(list[index]);
    }

    void hideCursor() override { glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN); }

    float contentScale() const override
    {
        float sx = 1, sy = 1;
        glfwGetWindowContentScale(window_, &sx, &sy);
        return sx > 0 ? sx : 1;
    }

    int refreshRate() const override
    {
        GLFWmonitor* monitor = monitorUnder();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        return mode && mode->refreshRate > 0 ? mode->refreshRate : 60;
    }

    // ImGui chains to the key callback installed before it.
    void initPanelBackend() override { ImGui_ImplGlfw_InitForOpenGL(window_, true); }
    void newPanelFrame() override { ImGui_ImplGlfw_NewFrame(); }
    void shutdownPanelBackend() override { ImGui_ImplGlfw_Shutdown(); }

private:
    // Uses the monitor's current video mode, so going full screen does not switch its resolution.
    void fullScreenOn(GLFWmonitor* monitor)
    {
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode)
            return;
        // The rectangle is saved only when coming from the desktop. In a move from one full-screen
        // monitor to another, it would be overwritten with the first monitor's area.
        if (!glfwGetWindowMonitor(window_)) {
            glfwGetWindowPos(window_, &windowed_[0], &windowed_[1]);
            glfwGetWindowSize(window_, &windowed_[2], &windowed_[3]);
        }
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    }

    // The monitor the window is full screen on, else the one holding the window's centre, else
    // the primary one.
    GLFWmonitor* monitorUnder() const
    {
        if (GLFWmonitor* on = glfwGetWindowMonitor(window_))
            return on;
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetWindowPos(window_, &x, &y);
        glfwGetWindowSize(window_, &w, &h);
        for (GLFWmonitor* monitor : glfwMonitors()) {
            const Monitor m = describe(monitor);
            // The right and bottom edges are excluded, so a centre on a shared edge belongs to one
            // monitor. With monitors 1920 wide at x 0 and x 1920, a window at x 1800 and 400 wide
            // has its centre at 2000, on the second.
            if (x + w / 2 >= m.x && x + w / 2 < m.x + m.width && y + h / 2 >= m.y && y + h / 2 < m.y + m.height)
                return monitor;
        }
        return glfwGetPrimaryMonitor();
    }

    static void onKey(GLFWwindow* window, int key, int, int action, int)
    {
        // Releases and auto-repeats are dropped, so a key held down counts once.
        if (action != GLFW_PRESS)
            return;
        auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(window));
        // Relies on the digits being consecutive both in GLFW and in Key: GLFW_KEY_3 is 2 past
        // GLFW_KEY_1 and gives Digit3. The keypad digits map to the same keys.
        if (key >= GLFW_KEY_1 && key <= GLFW_KEY_9)
            self->keys_.push_back(Key(int(Key::Digit1) + key - GLFW_KEY_1));
        else if (key >= GLFW_KEY_KP_1 && key <= GLFW_KEY_KP_9)
            self->keys_.push_back(Key(int(Key::Digit1) + key - GLFW_KEY_KP_1));
        else if (key == GLFW_KEY_F1)
            self->keys_.push_back(Key::F1);
        else if (key == GLFW_KEY_F)
            self->keys_.push_back(Key::F);
        else if (key == GLFW_KEY_O)
            self->keys_.push_back(Key::O);
        else if (key == GLFW_KEY_ESCAPE)
            self->keys_.push_back(Key::Escape);
        else if (key == GLFW_KEY_S)
            self->keys_.push_back(Key::S);
        else if (key == GLFW_KEY_T)
            self->keys_.push_back(Key::T);
        else if (key == GLFW_KEY_R)
            self->keys_.push_back(Key::R);
        else if (key == GLFW_KEY_G)
            self->keys_.push_back(Key::G);
    }

public:
    GLFWwindow* handle() const { return window_; }

private:
    GLFWwindow* window_;
    std::vector<Key> keys_;
    int windowed_[4] = {0, 0, 0, 0};  // x, y, width, height before full screen
};

std::unique_ptr<Window> fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return nullptr;
}

}  // namespace

std::unique_ptr<Window> Window::create(const std::string& title, int width, int height, std::string* error,
                                       Window* shareWith, const int* position)
{
    if (!acquireGlfw())
        return fail(error, "no display for the window: " + g_lastError);
    // Hints last from one window to the next, so they are reset first; otherwise the hidden state
    // asked for below would carry over to a later window.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // A window with a given position is made hidden, moved and then shown, so it does not appear
    // elsewhere first.
    if (position)
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The cast holds because the windows create returns here are GlfwWindow objects.
    GLFWwindow* share = shareWith ? static_cast<GlfwWindow*>(shareWith)->handle() : nullptr;
    GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, share);
    if (!window) {
        // The reason is copied before releaseGlfw, whose GLFW calls could report an error of their
        // own over it.
        const std::string why = g_lastError;
        releaseGlfw();
        return fail(error, "no OpenGL 4.1 core context for the window: " + why);
    }
    if (position) {
        glfwSetWindowPos(window, position[0], position[1]);
        glfwShowWindow(window);
    }
    // From here result owns the window and the use of GLFW, so the failure return below cleans up
    // both.
    auto result = std::make_unique<GlfwWindow>(window);
    // The swap interval and glewInit both need a current context, so this comes before them.
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    // Without this, older GLEW versions can leave entry points unloaded in a core context.
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // GLEW built for GLX answers "no GLX display" on an EGL context after loading the entry points.
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !glGenFramebuffers)
        return fail(error, "GLEW could not load the GL entry points for the window");
    // glewInit can leave a GL error behind in a core context; it is cleared so that a later check
    // does not blame its own call. The limit of 16 ends the loop if the context keeps reporting
    // errors.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return result;
}

// There is one slot: a new function replaces the earlier one.
void onDisplayLost(std::function<void()> lastWords) { g_lastWords = std::move(lastWords); }

std::vector<Monitor> monitors(std::string* error)
{
    if (!acquireGlfw()) {
        if (error)
            *error = "no display for the window: " + g_lastError;
        return {};
    }
    // GLFW stays initialised for the rest of the run, its connection to the display kept: a
    // window opened next uses it. Closing it here and opening another would leave the display
    // without clients between the two, and an X server that resets then (Xvfb, Xorg without
    // -noreset) drops a connection made during its reset: "Failed to open display".
    static bool held = false;
    // exchange answers false on the first call, which therefore keeps its use of GLFW; later calls
    // give back the one they just took. The kept use holds the count above zero, so the monitors
    // can still be read after the release.
    if (std::exchange(held, true))
        releaseGlfw();
    std::vector<Monitor> list;
    for (GLFWmonitor* monitor : glfwMonitors())
        list.push_back(describe(monitor));
    if (list.empty() && error)
        *error = "the display has no monitor";
    return list;
}

}  // namespace platform
