// GLFW backend of the play window (Debian's libglfw3-dev), with Dear ImGui's GLFW backend, which
// Debian's libimgui-dev carries in its library.
#include "platform/Window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>

namespace platform {
namespace {

std::string g_lastError;  // GLFW's last complaint, for messages

void onGlfwError(int, const char* description) { g_lastError = description ? description : "unknown error"; }

class GlfwWindow final : public Window {
public:
    explicit GlfwWindow(GLFWwindow* window) : window_(window)
    {
        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, &GlfwWindow::onKey);
    }
    ~GlfwWindow() override
    {
        glfwDestroyWindow(window_);
        glfwTerminate();
    }

    void swapBuffers() override { glfwSwapBuffers(window_); }

    std::vector<Key> pollKeys() override
    {
        glfwPollEvents();
        std::vector<Key> keys;
        keys.swap(keys_);
        return keys;
    }

    bool closeRequested() const override { return glfwWindowShouldClose(window_) != 0; }

    void framebufferSize(int* width, int* height) const override { glfwGetFramebufferSize(window_, width, height); }

    void toggleFullScreen() override
    {
        if (glfwGetWindowMonitor(window_)) {
            glfwSetWindowMonitor(window_, nullptr, windowed_[0], windowed_[1], windowed_[2], windowed_[3], 0);
            return;
        }
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode)
            return;
        glfwGetWindowPos(window_, &windowed_[0], &windowed_[1]);
        glfwGetWindowSize(window_, &windowed_[2], &windowed_[3]);
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    }

    int refreshRate() const override
    {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        return mode && mode->refreshRate > 0 ? mode->refreshRate : 60;
    }

    // ImGui chains to the key callback installed before it.
    void initPanelBackend() override { ImGui_ImplGlfw_InitForOpenGL(window_, true); }
    void newPanelFrame() override { ImGui_ImplGlfw_NewFrame(); }
    void shutdownPanelBackend() override { ImGui_ImplGlfw_Shutdown(); }

private:
    static void onKey(GLFWwindow* window, int key, int, int action, int)
    {
        if (action != GLFW_PRESS)
            return;
        auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(window));
        if (key >= GLFW_KEY_1 && key <= GLFW_KEY_9)
            self->keys_.push_back(Key(int(Key::Digit1) + key - GLFW_KEY_1));
        else if (key >= GLFW_KEY_KP_1 && key <= GLFW_KEY_KP_9)
            self->keys_.push_back(Key(int(Key::Digit1) + key - GLFW_KEY_KP_1));
        else if (key == GLFW_KEY_F1)
            self->keys_.push_back(Key::F1);
        else if (key == GLFW_KEY_F)
            self->keys_.push_back(Key::F);
        else if (key == GLFW_KEY_ESCAPE)
            self->keys_.push_back(Key::Escape);
        else if (key == GLFW_KEY_S)
            self->keys_.push_back(Key::S);
    }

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

std::unique_ptr<Window> Window::create(const std::string& title, int width, int height, std::string* error)
{
    glfwSetErrorCallback(&onGlfwError);
    g_lastError.clear();
    if (!glfwInit())
        return fail(error, "no display for the window: " + g_lastError);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window) {
        const std::string why = g_lastError;
        glfwTerminate();
        return fail(error, "no OpenGL 4.1 core context for the window: " + why);
    }
    auto result = std::make_unique<GlfwWindow>(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // GLEW built for GLX answers "no GLX display" on an EGL context after loading the entry points.
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !glGenFramebuffers)
        return fail(error, "GLEW could not load the GL entry points for the window");
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return result;
}

}  // namespace platform
