// The web host's design-time property page: the instance it edits, its page model and the
// property file it saves to.
#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "serve/web_host.h"

namespace nimbo::app::serve {

// Loads the instance from the --form file and makes its control the page's one selected control;
// SelectionChanged then tells the page that its selection is new.
void WebHost::StartDesign() {
  design_ = LoadDesignInstance(options_.form);
  design_page_.SelectedControls({design_.control.get()});
  design_page_.SelectionChanged();
}

// Gives positions in twips with a fixed twipsPerPixel of 15, so the client divides: a control with
// left 1200 is drawn 80 pixels in.
json WebHost::DesignOnThread() const {
  json controls = json::array();
  for (const PageControl& control : design_page_.Controls()) {
    controls.push_back({{"name", control.name},
                        {"kind", control.kind == PageControl::Kind::kLabel ? "label" : "textbox"},
                        {"caption", control.caption},
                        {"left", control.left},
                        {"top", control.top},
                        {"width", control.width},
                        {"height", control.height},
                        {"tabIndex", control.tab_index}});
  }
  // The box texts are read from the page, so after a failed apply they still hold what the user
  // typed.
  return {{"caption", design_page_.Caption()},
          {"twipsPerPixel", 15},
          {"controls", std::move(controls)},
          {"texts",
           {{"txtActivePort", design_page_.Text("txtActivePort")},
            {"txtDAMode", design_page_.Text("txtDAMode")}}},
          {"file", options_.form}};
}

json WebHost::DesignPage() {
  // Call blocks until the component thread has built the answer.
  return Call([this] { return DesignOnThread(); });
}

json WebHost::ApplyDesign(const std::string& active_port, const std::string& da_mode) {
  // Capturing the strings by reference holds because Call waits for the work to finish before
  // ApplyDesign returns.
  return Call([this, &active_port, &da_mode] {
    // Typing marks the page changed; a box left as it was is not typed into.
    if (design_page_.Text("txtActivePort") != active_port) {
      design_page_.Text("txtActivePort", active_port);
    }
    if (design_page_.Text("txtDAMode") != da_mode) design_page_.Text("txtDAMode", da_mode);
    std::string error;
    bool saved = false;
    // An unchanged page is neither applied nor saved, and its answer has no "error" and no
    // "saved".
    if (design_page_.Changed()) {
      try {
        // Order matters: the page fills the control, the control writes into the bag, then the bag
        // is saved; a throw at any step skips the rest, so Changed stays true and the answer says
        // "changed": true.
        design_page_.ApplyChanges();
        design_.control->WriteProperties(design_.bag);
        // With no --form the change reaches the instance only, and no "saved" is added.
        if (!options_.form.empty()) {
          design_.bag.Save(options_.form);
          saved = true;
        }
        design_page_.Changed(false);
        // After a successful apply the page is marked unchanged and told again about its
        // selection.
        design_page_.SelectionChanged();
      } catch (const Error& e) {
        // The user sees "Error: N, text"; the detail goes only to the activity panel.
        error = e.Text();
        HostDiagnostic(e.detail());
      }
    }
    json answer = DesignOnThread();
    answer["changed"] = design_page_.Changed();
    if (!error.empty()) answer["error"] = error;
    if (saved) answer["saved"] = options_.form;
    return answer;
  });
}

}  // namespace nimbo::app::serve
