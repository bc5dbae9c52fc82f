#pragma once
// The host side of the bridge: the user script in every frame, and the
// POST requests to kBridgePath that it sends, one per call.
//
// The token header is looked at on the main thread as a request arrives;
// a request that carries the token is then read, judged and dispatched on
// the bridge's one worker thread, in the order the requests arrived, so
// neither a large notebook's bytes nor the store's write ever hold up the
// window; each reply is handed back to WebKit on the main thread, in the
// same order.
#include <functional>
#include <string>

#include <webkit/webkit.h>

#include "shell/app.h"
#include "shell/shell.h"

namespace quorvane::shell {

struct Bridge;

// Injects the bridge script into every frame at document start, in the
// page's script world. Calls of this run from page documents go to
// `handler`; other requests with this run's token (from other origins, or
// with a body that is no call) are rejected; requests without it stay
// unanswered, their bodies unread. The bridge lives as long as `manager`.
Bridge* attach_bridge(WebKitUserContentManager* manager, App& app, CommandHandler handler,
                      std::string run_token);

// Takes a request of the page origin when it is a call (a POST to
// kBridgePath) and answers it in time; false leaves it to the asset server.
bool take_bridge_request(Bridge& bridge, WebKitURISchemeRequest* request);

// Runs `done` on the main thread once every call taken so far has been
// answered.
void after_taken_calls(Bridge& bridge, std::function<void()> done);

}  // namespace quorvane::shell
