#pragma once
// The host side of the bridge on a WebKit user content manager.
#include <string>

#include <webkit/webkit.h>

#include "shell/app.h"
#include "shell/shell.h"

namespace quorvane::shell {

// Injects the bridge into every frame at document start, in the page's
// script world, and answers what it posts: calls of this run from page
// documents go to `handler`; calls from other origins are rejected; the rest
// is dropped without a reply. The bridge lives as long as `manager`.
void attach_bridge(WebKitUserContentManager* manager, App& app, CommandHandler handler,
                   std::string run_token);

}  // namespace quorvane::shell
