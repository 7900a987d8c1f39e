// Escaping text for HTML markup, shared by every writer of report pages (HtmlEscape and
// AppendHtmlEscaped are public, in nimbo/text.h).
#ifndef NIMBO_SRC_REPORT_HTML_ESCAPE_H_
#define NIMBO_SRC_REPORT_HTML_ESCAPE_H_

#include <string_view>

#include "nimbo/text.h"

namespace nimbo {

// Whether AppendHtmlEscaped would change the text (a tab alone counts as a change).
bool NeedsHtmlEscape(std::string_view text);

}  // namespace nimbo

#endif  // NIMBO_SRC_REPORT_HTML_ESCAPE_H_
