#pragma once
// Both programs under measurement announce the moment the page's script has
// run the same way: a user script at the end of the document posts to a
// message handler, which prints "ready" on stdout and ends the process.
#include <webkit/webkit.h>

void add_startup_probe(WebKitUserContentManager* manager);
