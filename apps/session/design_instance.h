// The saved instance a host edits at design time (the web host's design page, nimbo-desk's
// property dialog): the component on a design-time container, with the persisted properties read
// from the host's property file, or a new instance's defaults when there is none.
#ifndef NIMBO_APPS_SESSION_DESIGN_INSTANCE_H_
#define NIMBO_APPS_SESSION_DESIGN_INSTANCE_H_

#include <memory>
#include <string>

#include "nimbo/container.h"
#include "nimbo/json_property_bag.h"
#include "nimbo/nimbo.h"

namespace nimbo::app {

struct DesignInstance {
  std::shared_ptr<DesignTimeContainer> container;
  std::unique_ptr<Nimbo> control;
  JsonPropertyBag bag;  // what the property file holds; saved back by the host
};

// Reads `form` when it names an existing file (ReadProperties), otherwise starts a new instance
// (InitProperties). Throws std::runtime_error "cannot read the property file FORM: Error: N,
// description[; detail]" when the file cannot be read or holds a value of the wrong kind.
DesignInstance LoadDesignInstance(const std::string& form);

}  // namespace nimbo::app

#endif  // NIMBO_APPS_SESSION_DESIGN_INSTANCE_H_
