// The design-time instance the hosts edit.
#include "session/design_instance.h"

#include <filesystem>
#include <stdexcept>

#include "nimbo/error.h"

namespace nimbo::app {

DesignInstance LoadDesignInstance(const std::string& form) {
  DesignInstance instance;
  instance.container = std::make_shared<DesignTimeContainer>();
  instance.control = std::make_unique<Nimbo>(instance.container, nullptr);
  // An empty name and a path that does not exist both start a new instance with defaults. A path
  // that exists but cannot be loaded or read throws instead.
  if (!form.empty() && std::filesystem::exists(form)) {
    try {
      instance.bag = JsonPropertyBag::Load(form);
      instance.control->ReadProperties(instance.bag);
    } catch (const Error& e) {
      // Only nimbo's Error is caught and rewrapped. The detail is appended after "; " only when it
      // is non-empty, giving "...: Error: N, description; detail".
      throw std::runtime_error("cannot read the property file " + form + ": " + e.Text() +
                               (e.detail().empty() ? "" : "; " + e.detail()));
    }
  } else {
    instance.control->InitProperties();
  }
  return instance;
}

}  // namespace nimbo::app
