/*
 * Turns the plug-in's parameter table into rows of ImGui controls once, in the constructor, then
 * draws them on each draw() with values read back through the session. A moved control goes
 * through set(), which sends the value to the session and keeps a copy in values_ if it was
 * accepted; that copy is the fallback passed along with each later read. A press sends 1 and waits
 * in held_ until releaseHeld() sends 0, so the frame loop has to call both. showTempo() and
 * showListening() only leave state for the next draw() to show.
 */
#include "host/play/Panel.h"

#include "host/control/TempoSync.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <imgui.h>
#include <imgui_internal.h>  // ClosePopupsExceptModals

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {
namespace {

constexpr float kControlWidth = 170.0f;

// The plug-in's text for a value as an ImGui format: its own percent signs kept; empty for none.
std::string asFormat(const std::string& display)
{
    // "50%" becomes "50%%", which ImGui prints as "50%" again. A single percent sign would be read
    // as the start of a conversion for the slider's value.
    std::string format;
    for (char c : display) {
        format += c;
        if (c == '%')
            format += '%';
    }
    return format;
}

// "#rrggbbaa" for a colour given as hue, saturation, brightness and alpha.
std::string hexColour(const float hsva[4])
{
    float r = 0, g = 0, b = 0;
    ImGui::ColorConvertHSVtoRGB(hsva[0], hsva[1], hsva[2], r, g, b);
    char text[16];
    // Hue 0 with full saturation and brightness and alpha 0.5 gives "#ff000080": 0.5 * 255 is
    // 127.5, which rounds to 128, hex 80.
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", int(std::lround(r * 255)), int(std::lround(g * 255)),
                  int(std::lround(b * 255)), int(std::lround(std::clamp(hsva[3], 0.0f, 1.0f) * 255)));
    return text;
}

bool isColourAt(const std::vector<ParameterInfo>& table, size_t i)
{
    // The four kinds must follow one another in exactly this order. The size test comes before the
    // reads at i + 1 to i + 3, so a hue near the table's end is not a colour.
    return table[i].type == abi::Hue && i + 3 < table.size() && table[i + 1].type == abi::Saturation &&
           table[i + 2].type == abi::Brightness && table[i + 3].type == abi::Alpha;
}

Control controlFor(uint32_t type)
{
    // buildPanel asks isColourAt first, so a hue arrives here only when its three companions do
    // not follow it.
    switch (type) {
    case abi::Event: return Control::Button;
    case abi::Boolean: return Control::Checkbox;
    case abi::Option: return Control::Combo;
    case abi::Integer: return Control::IntegerSlider;
    case abi::Text:
    case abi::File: return Control::Text;
    default: return Control::Slider;  // standard, a lone colour part, and kinds this host does not know
    }
}

std::string indexText(const PanelRow& row)
{
    // A colour made of parameters 4 to 7 is listed as "4-7", a single parameter as "4".
    std::string text = std::to_string(row.indices.front());
    if (row.indices.size() > 1)
        text += "-" + std::to_string(row.indices.back());
    return text;
}

}  // namespace

const char* controlName(Control control)
{
    switch (control) {
    case Control::Button: return "button";
    case Control::Checkbox: return "checkbox";
    case Control::Combo: return "combo";
    case Control::Slider: return "slider";
    case Control::IntegerSlider: return "integer";
    case Control::Colour: return "colour";
    case Control::Text: return "text";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new control is not named here.
    return "?";
}

std::vector<uint32_t> keyedButtons(const std::vector<ParameterInfo>& table)
{
    // Holds parameter indices, not table positions. The tenth event and later ones are left out,
    // so their rows keep key 0.
    std::vector<uint32_t> buttons;
    for (const ParameterInfo& p : table)
        if (p.type == abi::Event && buttons.size() < 9)
            buttons.push_back(p.index);
    return buttons;
}

std::vector<PanelGroup> buildPanel(const std::vector<ParameterInfo>& table)
{
    std::vector<PanelGroup> groups;
    const std::vector<uint32_t> keyed = keyedButtons(table);
    for (size_t i = 0; i < table.size(); ++i) {
        const ParameterInfo& p = table[i];
        // A group named again further down the table joins its first appearance instead of
        // starting a second header. The pointer-like group stays valid through the loop body, as
        // the only insertion into groups hands back a fresh one.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const PanelGroup& g) { return g.name == p.group; });
        if (group == groups.end())
            group = groups.insert(groups.end(), PanelGroup{p.group, {}});
        PanelRow row;
        row.indices.push_back(p.index);
        if (isColourAt(table, i)) {
            row.control = Control::Colour;
            // The other three indices are counted on from the hue's, so the table's indices must
            // run without gaps. The whole colour lands in the hue's group, whatever group the
            // other three name.
            for (uint32_t k = 1; k <= 3; ++k)
                row.indices.push_back(p.index + k);
            // Together with the loop's own ++i this steps over the whole colour: from position 4
            // the next one looked at is 8.
            i += 3;
        } else {
            row.control = controlFor(p.type);
        }
        // The position in keyed plus one is the key: the third event parameter gets key 3.
        const auto key = std::find(keyed.begin(), keyed.end(), p.index);
        if (key != keyed.end())
            row.key = int(key - keyed.begin()) + 1;
        group->rows.push_back(row);
    }
    return groups;
}

// Both references are kept, so the plug-in and the session must outlive the panel. values_ is
// filled by table position but read by parameter index, which holds only while the two are the
// same.
Panel::Panel(const Plugin& plugin, Session& session)
    : plugin_(plugin), session_(session), groups_(buildPanel(plugin.parameters()))
{
    for (const ParameterInfo& p : plugin.parameters())
        values_.push_back(p.defaultValue);
}

void Panel::assume(const Assignment& a)
{
    // Texts have no number to remember, and an index outside the table is ignored rather than
    // written past the end.
    if (!a.isText && a.index < values_.size())
        values_[a.index] = a.value;
}

void Panel::set(const Assignment& a)
{
    // A refused value is the plug-in's answer, not the end of the performance.
    try {
        // The order matters: when the session throws, assume() is skipped and values_ keeps the
        // last accepted value. Only host::Error is turned into a warning; other exceptions pass
        // through.
        session_.set(a);
        assume(a);
    } catch (const Error& e) {
        std::fprintf(stderr, "veilrun-host: warning: %s\n", e.what());
    }
}

// The index is not checked here, so it must be that of a parameter in the table.
float Panel::current(uint32_t index) { return session_.value(index, values_[index]); }

std::string Panel::currentText(uint32_t index) { return session_.text(index); }

void Panel::attachControls(ControlMap* map, std::function<void()> save, std::string savePath)
{
    controls_ = map;
    save_ = std::move(save);
    savePath_ = std::move(savePath);
}

uint32_t Panel::addAction(const std::string& name, std::function<void()> run)
{
    // Actions are only ever appended, so a number once given out stays good, and its distance from
    // kFirstAction is the action's place in actions().
    actions_.emplace_back(name, std::move(run));
    return kFirstAction + uint32_t(actions_.size() - 1);
}

void Panel::setTempoActions(uint32_t tap, uint32_t downbeat)
{
    // Until this is set, drawTempo() leaves out the Tap and Downbeat buttons.
    tempoActions_ = true;
    tapAction_ = tap;
    downbeatAction_ = downbeat;
}

std::vector<std::string> Panel::actions() const
{
    std::vector<std::string> names;
    for (const auto& action : actions_)
        names.push_back(action.first);
    return names;
}

void Panel::run(uint32_t action)
{
    if (action < actions_.size())
        actions_[action].second();
}

bool Panel::busy() const
{
    // With these two flags the empty name means any popup at any level, so an open combo list
    // counts as well as a learn menu.
    return (controls_ && controls_->learning() >= 0) || ImGui::GetIO().WantTextInput ||
           ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void Panel::cancel()
{
    // The innermost first: an open menu or list, then a learn, then a value being typed.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        ImGui::ClosePopupsExceptModals();
        return;
    }
    if (controls_ && controls_->learning() >= 0) {
        controls_->cancelLearn();
        return;
    }
    // Only a request: draw() carries it out, because the controls must let go before their old
    // values can be put back.
    cancelling_ = true;
}

void Panel::noteActivation(const PanelRow& row)
{
    // Must run right after the row's control is drawn, since ImGui answers for the last item. A
    // text is sent only on Enter and a button is released by releaseHeld(), so neither has a value
    // for cancel() to bring back.
    if (!ImGui::IsItemActivated() || row.control == Control::Text || row.control == Control::Button)
        return;
    beforeEdit_.clear();
    for (uint32_t index : row.indices)
        beforeEdit_.push_back({index, false, current(index), {}});
}

void Panel::drawControlsRow()
{
    if (!controls_)
        return;
    // save_ is called without a test, so attachControls() needs a callable whenever it is given a
    // map.
    if (ImGui::Button("Save preset"))
        save_();
    ImGui::SameLine();
    ImGui::TextDisabled("key S  %s", savePath_.c_str());
    // Read once for the whole row: in the frame where "cancel" is clicked, the text below still
    // has a target to name. A negative number means no learn is running.
    const long learning = controls_->learning();
    if (learning >= 0) {
        // The cancel button first: the text after it wraps at the panel's edge, never the button.
        if (ImGui::SmallButton("cancel"))
            controls_->cancelLearn();
        ImGui::SameLine();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "MIDI learn (Esc cancels): move a control for %s",
                           controls_->nameOf(uint32_t(learning)).c_str());
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextDisabled("right-click a control: MIDI learn");
    }
}

void Panel::learnable(uint32_t target)
{
    // Acts on the last item drawn, so any text or button drawn in between would take the hover and
    // the right-click instead.
    if (!controls_)
        return;
    const std::string bound = controls_->bindingsOf(target);
    if (ImGui::IsItemHovered()) {
        // What moves it: the controls bound to it, and a parameter's own OSC address.
        std::string hint = bound;
        if (!isAction(target))
            hint += (hint.empty() ? "" : "\n") + oscAddress(plugin_.parameters()[target]);
        ImGui::SetTooltip("%s", hint.c_str());
    }
    if (!ImGui::BeginPopupContextItem("learn"))
        return;
    ImGui::TextDisabled("%s", controls_->nameOf(target).c_str());
    if (ImGui::MenuItem("MIDI learn")) {
        controls_->learn(target);
        std::printf("veilrun-host: MIDI learn for %s: move a control (Esc cancels)\n", controls_->nameOf(target).c_str());
        // Flushed at once, because stdout into a pipe is buffered and the prompt would otherwise
        // come after the moment it is for.
        std::fflush(stdout);
    }
    if (ImGui::MenuItem("Forget its controls", nullptr, false, !bound.empty()))
        controls_->forget(target);
    ImGui::EndPopup();
}

void Panel::press(uint32_t index)
{
    set({index, false, 1.0f, {}});
    // A button pressed twice before the release, say by mouse and by key, is sent 1 twice but 0
    // only once.
    if (std::find(held_.begin(), held_.end(), index) == held_.end())
        held_.push_back(index);
}

void Panel::releaseHeld()
{
    // Call it before the new frame's presses are taken; called after them, it would send 0 before
    // the plug-in had a frame with the 1.
    for (uint32_t index : held_)
        set({index, false, 0.0f, {}});
    held_.clear();
}

void Panel::draw(float x, float width, double fps, double processMilliseconds, std::vector<std::string>* rows)
{
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(x, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(width, io.DisplaySize.y), ImGuiCond_Always);
    // ImGui identifies the window by what follows "###", so it stays the same window whatever the
    // plug-in's name is.
    const std::string title = plugin_.record().name + "###panel";
    // A slider's handle is a thin, see-through mark: the digits of the value over it stay legible.
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 4.0f * io.FontGlobalScale);
    for (ImGuiCol colour : {ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive}) {
        // A copy of the style's colour, so the fading does not build up from frame to frame. The
        // two colours pushed here match PopStyleColor(2) after End().
        ImVec4 c = ImGui::GetStyle().Colors[colour];
        c.w *= 0.7f;
        ImGui::PushStyleColor(colour, c);
    }
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    ImGui::Text("%.1f fps   process %.2f ms", fps, processMilliseconds);
    ImGui::TextDisabled("1-9 buttons  S save  F1 panel  F full screen");
    ImGui::TextDisabled("O out  T tap  R downbeat  Esc cancel/quit");
    if (mixAction_)
        ImGui::TextDisabled("G go: Mix to the other end");
    drawTempo(rows);
    // Esc on a value being typed or dragged: the control lets go, and its value before comes back.
    const bool cancelling = cancelling_;
    // Taken and cleared before the controls are drawn, so one Esc cancels one edit.
    cancelling_ = false;
    if (cancelling)
        ImGui::SetWindowFocus(nullptr);
    drawControlsRow();
    for (const PanelGroup& group : groups_) {
        // The group's name becomes part of its controls' identity, which keeps it apart from other
        // groups. Rows of a collapsed group are not drawn and so are missing from the listing too.
        ImGui::PushID(group.name.c_str());
        const bool open = group.name.empty() ||
                          ImGui::CollapsingHeader(group.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
        if (open)
            for (const PanelRow& row : group.rows)
                drawRow(row, group.name, rows);
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    // Put back after every row is drawn: a control that still reports a change in this frame would
    // otherwise overwrite the restored value.
    if (cancelling)
        for (const Assignment& a : beforeEdit_)
            set(a);
    if (cancelling || !ImGui::IsAnyItemActive())
        beforeEdit_.clear();  // what was let go of is no longer in progress
}

void Panel::showTempo(const TempoClock& tempo, double t, int linkPeers)
{
    tempoLost_ = tempo.sourceLost();
    linkPeers_ = linkPeers;
    // A bpm of 0 stands for no tempo and makes drawTempo() stop early. The clock is asked for
    // beats only when it has one, and nothing of it is kept by reference.
    tempoBpm_ = tempo.hasTempo() ? tempo.tempo().bpm : 0;
    tempoSource_ = tempo.sourceName();
    beatInBar_ = tempo.hasTempo() ? tempo.beatInBar(t) : 0;
    beatFraction_ = tempo.hasTempo() ? tempo.beatFraction(t) : 0;
}

void Panel::showListening(const ListenSource* listening)
{
    // The meter is copied, so the source need not live until the draw. Without a source the old
    // reading stays in listen_ but is no longer drawn.
    listening_ = listening != nullptr;
    if (listening)
        listen_ = listening->meter();
}

void Panel::drawListening(std::vector<std::string>* rows)
{
    if (!listening_)
        return;
    // The input's level as a bar from -60 to 0 dB, then what it says: the tempo heard and how far
    // its beats lie from their line, or that it holds through silence, or that it waits for beats.
    const float level = float(std::clamp((listen_.levelDb + 60.0) / 60.0, 0.0, 1.0));
    char meter[24];
    // The printed level stops at -99, so even a level of minus infinity reads "-99 dB".
    std::snprintf(meter, sizeof meter, "%.0f dB", std::max(listen_.levelDb, -99.0));
    ImGui::TextUnformatted("Listen");
    ImGui::SameLine();
    ImGui::ProgressBar(level, ImVec2(90.0f * ImGui::GetIO().FontGlobalScale, 0.0f), meter);
    ImGui::SameLine();
    char said[96];
    if (listen_.heard && listen_.silent)
        std::snprintf(said, sizeof said, "silence: holding %.1f BPM", listen_.bpm);
    else if (listen_.heard)
        std::snprintf(said, sizeof said, "%.1f BPM, steady to %.0f ms%s", listen_.bpm, listen_.spread * 1e3,
                      listen_.beating ? "" : ", no beat now");
    else
        std::snprintf(said, sizeof said, "%s", listen_.silent ? "silence" : "listening for beats");
    ImGui::TextUnformatted(said);
    if (rows)
        rows->push_back(std::string("listen: ") + meter + ", " + said);
}

// Whether the passes follow the tempo, beside it: the plug-in's Tempo Sync, as a checkbox.
void Panel::drawTempoSync(std::vector<std::string>* rows)
{
    // The first Boolean parameter with that name is used and the search ends there; a plug-in
    // without one gets no checkbox. The same parameter keeps its ordinary row further down, and
    // both read the value afresh.
    for (const ParameterInfo& p : plugin_.parameters()) {
        if (p.name != kTempoSyncName || p.type != abi::Boolean)
            continue;
        bool sync = current(p.index) > 0.5f;
        if (ImGui::Checkbox("passes follow the tempo", &sync)) {
            Assignment a;
            a.index = p.index;
            a.value = sync ? 1.0f : 0.0f;
            set(a);
        }
        if (rows)
            rows->push_back(std::string("passes follow the tempo: ") + (sync ? "yes" : "no (Tempo Sync off)"));
        return;
    }
}

void Panel::drawTempo(std::vector<std::string>* rows)
{
    drawListening(rows);
    if (linkPeers_ >= 0) {
        ImGui::Text("Link: %d peer%s", linkPeers_, linkPeers_ == 1 ? "" : "s");
        if (rows)
            rows->push_back("link: " + std::to_string(linkPeers_) + " peers");
    }
    // Without a tempo nothing more: T taps one.
    if (tempoBpm_ <= 0)
        return;
    // Four lamps, one a beat: the bar's beat lit, brightest as the beat falls, fading over it.
    const float scale = ImGui::GetIO().FontGlobalScale;
    // At scale 1 the lamps' centres lie 5, 19, 33 and 47 units from the left.
    const float radius = 5.0f * scale, gap = 14.0f * scale;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int beat = 1; beat <= 4; ++beat) {
        const bool lit = beat == beatInBar_;
        // The lit lamp starts at 1.0, is at 0.65 halfway through the beat and nears 0.3 at its
        // end, so it stays brighter than the unlit 0.15.
        const float glow = lit ? float(1.0 - 0.7 * beatFraction_) : 0.15f;
        const ImU32 colour = beat == 1 ? ImGui::GetColorU32(ImVec4(1.0f, 0.35f, 0.2f, glow))
                                       : ImGui::GetColorU32(ImVec4(0.3f, 0.9f, 0.4f, glow));
        draw->AddCircleFilled(ImVec2(at.x + radius + gap * float(beat - 1), at.y + ImGui::GetTextLineHeight() * 0.5f),
                              radius, colour);
    }
    // Circles added to the draw list take no room in the layout; this empty item reserves it, so
    // the text after SameLine() starts beside the lamps.
    ImGui::Dummy(ImVec2(gap * 4.0f, ImGui::GetTextLineHeight()));
    ImGui::SameLine();
    const char* lost = tempoLost_ ? ", gone: held" : "";
    ImGui::Text("%.1f BPM (%s%s)  beat %d", tempoBpm_, tempoSource_.c_str(), lost, beatInBar_);
    drawTempoSync(rows);
    if (tempoActions_) {  // as T and R do; a right-click learns a pad for them
        if (ImGui::SmallButton("Tap"))
            run(tapAction_);
        learnable(tapAction_);
        ImGui::SameLine();
        if (ImGui::SmallButton("Downbeat"))
            run(downbeatAction_);
        learnable(downbeatAction_);
    }
    if (rows) {
        char line[128];
        std::snprintf(line, sizeof line, "tempo: %.1f BPM (%s%s)", tempoBpm_, tempoSource_.c_str(), lost);
        rows->push_back(line);
    }
}

void Panel::drawRow(const PanelRow& row, const std::string& group, std::vector<std::string>* rows)
{
    const std::vector<ParameterInfo>& table = plugin_.parameters();
    // A colour row is represented by its hue: its name, its identity and its learn target all come
    // from the first index.
    const ParameterInfo& p = table[row.indices.front()];
    // Widgets are told apart by identity, so two parameters of the same name in one group still
    // work separately.
    ImGui::PushID(int(p.index));
    ImGui::SetNextItemWidth(kControlWidth * ImGui::GetIO().FontGlobalScale);
    // What the row lists: the text the control shows for its value.
    std::string shown;
    switch (row.control) {
    case Control::Button: {
        if (ImGui::Button(p.name.c_str(), ImVec2(kControlWidth * ImGui::GetIO().FontGlobalScale, 0)))
            press(p.index);
        learnable(p.index);  // the button's own item, not the key's text beside it
        if (row.key) {
            ImGui::SameLine();
            ImGui::TextDisabled("key %d", row.key);
        }
        shown = row.key ? "key " + std::to_string(row.key) : "";
        break;
    }
    case Control::Checkbox: {
        // The plug-in's answer need not be exactly 0 or 1, so anything above 0.5 counts as on.
        bool on = session_.value(p.index, values_[p.index]) > 0.5f;
        if (ImGui::Checkbox(p.name.c_str(), &on))
            set({p.index, false, on ? 1.0f : 0.0f, {}});
        shown = on ? "on" : "off";
        break;
    }
    case Control::Combo: {
        // The value is taken as a position in elements, rounded: 1.9 selects the third. Outside
        // the list the combo shows an empty name instead of reading past the end.
        const int current = int(std::lround(session_.value(p.index, values_[p.index])));
        const char* name = current >= 0 && current < int(p.elements.size()) ? p.elements[size_t(current)].c_str() : "";
        if (ImGui::BeginCombo(p.name.c_str(), name)) {
            for (size_t e = 0; e < p.elements.size(); ++e)
                if (ImGui::Selectable(p.elements[e].c_str(), int(e) == current))
                    set({p.index, false, float(e), {}});
            ImGui::EndCombo();
        }
        shown = std::to_string(p.elements.size()) + " elements";
        break;
    }
    case Control::IntegerSlider: {
        int value = int(std::lround(session_.value(p.index, values_[p.index])));
        shown = session_.displayText(p.index);
        // A plug-in that prints every value with decimals ("3.000000") shows a whole number here.
        double number = 0;
        if (shown.empty() || parseNumber(shown, &number))
            shown = std::to_string(value);
        // The text itself serves as the whole format, so the slider shows the plug-in's wording,
        // such as a unit, instead of the bare number.
        const std::string format = asFormat(shown);
        if (ImGui::SliderInt(p.name.c_str(), &value, int(std::lround(p.min)), int(std::lround(p.max)), format.c_str()))
            set({p.index, false, float(value), {}});
        break;
    }
    case Control::Colour: {
        float hsva[4];
        // The flag below makes ImGui take these as hue, saturation and brightness directly. A
        // change to any one of them sends all four, each as its own set(), so one refused part
        // does not hold back the others.
        for (size_t k = 0; k < 4; ++k)
            hsva[k] = session_.value(row.indices[k], values_[row.indices[k]]);
        if (ImGui::ColorEdit4(p.name.c_str(), hsva, ImGuiColorEditFlags_InputHSV | ImGuiColorEditFlags_AlphaBar))
            for (size_t k = 0; k < 4; ++k)
                set({row.indices[k], false, std::clamp(hsva[k], 0.0f, 1.0f), {}});
        shown = hexColour(hsva);
        break;
    }
    case Control::Text: {
        char text[512];
        // Refilled from the session on each draw; ImGui keeps its own copy while the field is
        // being edited, so typing is not lost. The buffer holds 511 bytes and the closing zero.
        std::snprintf(text, sizeof text, "%s", session_.text(p.index).c_str());
        if (ImGui::InputText(p.name.c_str(), text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue))
            set({p.index, true, 0.0f, text});
        // Read again after the set, so the listing has what the session holds now rather than what
        // was typed.
        shown = session_.text(p.index);
        break;
    }
    case Control::Slider: {
        float value = session_.value(p.index, values_[p.index]);
        // A range that is empty or reversed, such as 0 to 0, is replaced as a whole by 0 to 1,
        // since a slider needs some width to move in.
        const float lo = p.max > p.min ? p.min : 0.0f, hi = p.max > p.min ? p.max : 1.0f;
        shown = session_.displayText(p.index);
        const std::string format = shown.empty() ? "%.3f" : asFormat(shown);
        // ImGui lets a number be typed into a slider with Ctrl+click, even one past its ends; the
        // clamp brings that back into range.
        if (ImGui::SliderFloat(p.name.c_str(), &value, lo, hi, format.c_str()))
            set({p.index, false, std::clamp(value, lo, hi), {}});
        break;
    }
    }
    noteActivation(row);
    // A colour learns its hue: one control moves one parameter. No control moves a text.
    if (row.control != Control::Button && row.control != Control::Text)
        learnable(p.index);
    // A mixer's Go beside its Mix, as G does; a right-click learns a pad for it.
    const bool go = mixAction_ && p.index == 0;
    // goAction_ has a meaning only once setMixAction() has been called, hence the flag tested with
    // it.
    if (go) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Go"))
            run(goAction_);
        learnable(goAction_);
    }
    ImGui::PopID();
    // Five fields parted by tabs, as in "4-7", "colour", name, group, "#ff000080". The group is
    // empty for a parameter outside any group, but its tab stays, so the columns hold.
    if (rows)
        rows->push_back(indexText(row) + "\t" + controlName(row.control) + "\t" + p.name + "\t" + group + "\t" + shown);
    if (rows && go)
        rows->push_back("go: key G");
}

void Panel::setMixAction(uint32_t go)
{
    mixAction_ = true;
    goAction_ = go;
}

}  // namespace host
