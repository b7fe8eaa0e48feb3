/*
 * Turns one Recorder::Status into a line of text and draws it beside a dot; an empty stopped
 * reason selects the running look in both functions, and nothing is kept between frames.
 */
#include "host/play/RecordingLamp.h"

#include <imgui.h>

#include <cstdio>

namespace host {

std::string recordingLampText(const Recorder::Status& status)
{
    if (!status.stopped.empty())
        return "REC stopped: " + status.stopped;
    // Cut to whole tenths, not rounded, so the fields cannot disagree: 75.25 s gives 752, shown as
    // 1:15.2. Minutes run on past 59.
    const long tenths = long(status.seconds * 10);
    char text[96];
    std::snprintf(text, sizeof text, "REC %ld:%02ld.%ld  %ld left out", tenths / 600, tenths / 10 % 60, tenths % 10,
                  status.leftOut);
    return text;
}

void drawRecordingLamp(const Recorder::Status& status, float left, float width)
{
    const ImGuiIO& io = ImGui::GetIO();
    const float height = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y * 2;
    ImGui::SetNextWindowPos(ImVec2(left, io.DisplaySize.y - height), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.9f);
    // NoInputs lets the mouse reach the panel underneath, and NoFocusOnAppearing leaves the
    // keyboard focus where it was.
    ImGui::Begin("###rec", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    const bool running = status.stopped.empty();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float radius = ImGui::GetTextLineHeight() * 0.4f;
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + radius, at.y + ImGui::GetTextLineHeight() * 0.5f), radius,
                                                running ? IM_COL32(230, 30, 30, 255) : IM_COL32(110, 110, 110, 255));
    // The draw list's circle takes no room in the layout, so the text is moved past it by hand.
    ImGui::SetCursorScreenPos(ImVec2(at.x + radius * 2 + ImGui::GetStyle().ItemSpacing.x, at.y));
    const std::string text = recordingLampText(status);
    // The reason can hold a percent sign, so it goes through "%s", never as the format itself.
    if (running)
        ImGui::TextUnformatted(text.c_str());
    else
        ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.35f, 1.0f), "%s", text.c_str());
    ImGui::End();
}

}  // namespace host
