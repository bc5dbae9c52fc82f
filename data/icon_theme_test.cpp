// The icon compiled into the program, as GTK's icon theme finds it. Needs a
// display: run under xvfb-run.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/gtk_icon.h"

namespace {

class IconTheme : public testing::Test {
 protected:
  // Runs once for the suite; without a display every test in it fails here.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check()) << "no display: run this test under xvfb-run";
  }
  // Uses the default display, which exists only after gtk_init_check has succeeded.
  GtkIconTheme* theme() { return gtk_icon_theme_get_for_display(gdk_display_get_default()); }
};

TEST_F(IconTheme, IdentifierNamesTheIconAfterInstall) {
  EXPECT_TRUE(quorvane::install_app_icon(QUORVANE_APP_ID));
  EXPECT_TRUE(gtk_icon_theme_has_icon(theme(), QUORVANE_APP_ID));
  // A second call keeps the theme as it was.
  EXPECT_TRUE(quorvane::install_app_icon(QUORVANE_APP_ID));
  // Counts resource paths that end in "/icons" and contain the package name. Exactly one shows
  // that the repeated install did not add its path twice.
  char** paths = gtk_icon_theme_get_resource_path(theme());
  int ours = 0;
  for (char** each = paths; each && *each; ++each) {
    if (g_str_has_suffix(*each, "/icons") && g_strrstr(*each, "zephyrlume")) ++ours;
  }
  g_strfreev(paths);
  EXPECT_EQ(ours, 1);
}

TEST_F(IconTheme, AnotherNameFindsNothing) {
  // Any identifier other than the compiled one is refused.
  EXPECT_FALSE(quorvane::install_app_icon("org.example.elsewhere"));
}

TEST_F(IconTheme, EverySizeComesFromTheProgram) {
  ASSERT_TRUE(quorvane::install_app_icon(QUORVANE_APP_ID));
  for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256}) {
    SCOPED_TRACE(size);
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(
        theme(), QUORVANE_APP_ID, nullptr, size, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags{});
    ASSERT_NE(icon, nullptr);
    GFile* file = gtk_icon_paintable_get_file(icon);
    ASSERT_NE(file, nullptr);
    char* uri = g_file_get_uri(file);
    const std::string expected = "resource:///com/example/zephyrlume/icons/" +
                                 std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/" QUORVANE_APP_ID ".png";
    EXPECT_EQ(uri, expected);
    g_free(uri);
    g_object_unref(file);
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(icon)), size);
    g_object_unref(icon);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
