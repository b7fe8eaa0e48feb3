// The control panel of veilrun-host play, made from the plug-in's own parameter records (what
// plugMain answered when the library was loaded), never from a table of ours: every parameter in
// host order, in the plug-in's groups, one control for each (a colour's four parameters make one).
#pragma once

#include "host/control/ControlMap.h"
#include "host/control/ControlTarget.h"
#include "host/control/ListenSource.h"
#include "host/control/TempoClock.h"
#include "host/core/Plugin.h"
#include "host/core/Session.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

enum class Control { Button, Checkbox, Combo, Slider, IntegerSlider, Colour, Text };

struct PanelRow {
    Control control = Control::Slider;
    std::vector<uint32_t> indices;  // one parameter, or a colour's hue, saturation, brightness, alpha
    int key = 0;                    // 1..9: the key that presses this button; 0 for none
};

struct PanelGroup {
    std::string name;  // empty for the parameters outside any group
    std::vector<PanelRow> rows;
};

// Groups in the order the plug-in first names them, each with its parameters in host order.
std::vector<PanelGroup> buildPanel(const std::vector<ParameterInfo>& table);

// The event parameters in host order: keys 1..9 press the first nine.
std::vector<uint32_t> keyedButtons(const std::vector<ParameterInfo>& table);

class Panel : public ControlTarget {
public:
    Panel(const Plugin& plugin, Session& session);

    // Draws the panel into the current ImGui frame as a column width wide from x, with the frame
    // rate and process time on top; a moved control sets its parameters through the session at
    // once, a pressed button through press(). Each control shows the plug-in's display text for
    // its value where it shows a number. rows, when given, receives one line per control drawn.
    void draw(float x, float width, double fps, double processMilliseconds, std::vector<std::string>* rows);

    // A button pressed (panel or key): 1 now, 0 on the next frame, as a host presses.
    void press(uint32_t index) override;
    // Releases the buttons pressed on the frame before.
    void releaseHeld();
    // A value the host sent without the panel (--set), shown for plug-ins that answer no values.
    void assume(const Assignment& a);
    // Sets a value as a moved control does; a value the plug-in refuses is a warning.
    void set(const Assignment& a) override;
    // A parameter's value now: the plug-in's answer, else the last value sent; a text's text.
    float current(uint32_t index) override;
    std::string currentText(uint32_t index) override;

    // The tempo the show follows, as of show time t, for the next draw: its BPM, its source and a
    // lamp lit on each beat with the bar's beat number.
    // linkPeers: the Link session's peers, -1 without --link.
    void showTempo(const TempoClock& tempo, double t, int linkPeers = -1);
    // What the room's sound gives (--listen), for the next draw: the input's level, the tempo heard
    // and how steady its beats lie; null without --listen.
    void showListening(const ListenSource* listening);
    // A tempo set, tapped or marked from outside (OSC), kept for the show to take.
    void tempo(const TempoCommand& command) override { tempoCommands_.push_back(command); }
    std::vector<TempoCommand> takeTempoCommands() { return std::exchange(tempoCommands_, {}); }

    // MIDI learn (a right-click on a control) and a Save button, for what play takes from outside.
    void attachControls(ControlMap* map, std::function<void()> save, std::string savePath);

    // A host action besides the plug-in's parameters (a tempo tap), which MIDI and OSC can be
    // bound to as to a button; added before the LiveControl that binds it is made. Its button,
    // drawn by whoever owns it, takes learn and shows its bindings through learnable().
    uint32_t addAction(const std::string& name, std::function<void()> run);
    // The actions that tap the tempo and mark the downbeat: drawn beside the tempo, learnable there.
    void setTempoActions(uint32_t tap, uint32_t downbeat);
    // A mixer's Go: drawn beside its Mix (its first parameter), learnable there.
    void setMixAction(uint32_t go);
    std::vector<std::string> actions() const override;
    void run(uint32_t action) override;
    // The item just drawn learns for the target (a parameter's index, or ControlMap's number for
    // an action): MIDI learn and forget on a right-click, its bindings on hover.
    void learnable(uint32_t target);

    // Whether something is in progress that Esc cancels: an open menu or list, a MIDI learn, a
    // value being typed.
    bool busy() const;
    // Cancels the innermost of them: a menu closes, a learn stops, a typed or dragged value goes
    // back to what it was before. Called within a panel frame.
    void cancel();

private:
    void drawRow(const PanelRow& row, const std::string& group, std::vector<std::string>* rows);
    void drawControlsRow();
    void drawLearnMenu(const PanelRow& row);
    void drawTempoSync(std::vector<std::string>* rows);
    void drawTempo(std::vector<std::string>* rows);
    void drawListening(std::vector<std::string>* rows);
    // What the row's control had when the performer took hold of it, for cancel().
    void noteActivation(const PanelRow& row);

    const Plugin& plugin_;
    Session& session_;
    std::vector<PanelGroup> groups_;
    std::vector<uint32_t> held_;
    std::vector<float> values_;  // the last value sent for each parameter, defaults at first
    ControlMap* controls_ = nullptr;
    std::vector<std::pair<std::string, std::function<void()>>> actions_;
    std::vector<Assignment> beforeEdit_;  // the held control's values as it was taken hold of
    bool cancelling_ = false;
    std::function<void()> save_;
    std::string savePath_;
    // The tempo shown: none while bpm is 0.
    bool tempoActions_ = false;
    uint32_t tapAction_ = 0, downbeatAction_ = 0;
    bool mixAction_ = false;
    uint32_t goAction_ = 0;
    double tempoBpm_ = 0;
    std::string tempoSource_;
    bool tempoLost_ = false;
    int linkPeers_ = -1;
    bool listening_ = false;
    ListenMeter listen_;
    int beatInBar_ = 0;
    double beatFraction_ = 0;
    std::vector<TempoCommand> tempoCommands_;
};

// What a control is called in the listing of rows: "button", "colour", ...
const char* controlName(Control control);

}  // namespace host
