#pragma once
// The program's icon in the default GtkIconTheme.

namespace quorvane {

// Call after gtk_init. Adds the icon images compiled into the program (nine
// sizes, 16 to 256 pixels) to the default display's icon theme under the
// name `identifier`, so gtk_window_set_icon_name(identifier) finds them
// wherever the program runs, installed or not. The images are named at build
// time after the program's identifier (data/CMakeLists.txt); false when
// `identifier` is another name or no display is open.
bool install_app_icon(const char* identifier);

}  // namespace quorvane
