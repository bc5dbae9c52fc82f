/*
 * Checks how a host error is turned into text and how the program stops on one. A table compares
 * debug_form and fatal_message for each error kind, and fatal_report is checked for the thread
 * name, the position taken from a std::source_location, the message and a closing note line.
 * on_main_thread is compared on the test's thread and on a new one. The death tests run fatal_exit
 * in a gtest child process and match its whole stderr with anchored regexes and its status against
 * 101, so anything written before the call must come out ahead of the report.
 */
#include "main/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace quorvane {
namespace {

struct ErrorCase {
  HostError error;
  std::string debug;
  std::string message;
};

TEST(HostError, DebugFormAndMessage) {
  // The raw strings show the expected escaping: a single backslash in a payload appears doubled,
  // and a real newline appears as backslash and n, so payloads are quoted like string literals.
  // Setup payloads are wrapped in HookFailed, NotMainThread has no payload and gets its own
  // sentence without the "failed to run" prefix, and VersionParse gets a different prefix.
  const ErrorCase cases[] = {
      {host_error::Setup{"Failed to get app data dir"},
       R"(Setup(HookFailed("Failed to get app data dir")))",
       R"(the application failed to run: Setup(HookFailed("Failed to get app data dir")))"},
      {host_error::Setup{R"(Failed to create C:\Users\Ann\AppData\Roaming\com.example.zephyrlume)"},
       R"(Setup(HookFailed("Failed to create C:\\Users\\Ann\\AppData\\Roaming\\com.example.zephyrlume")))",
       R"(the application failed to run: Setup(HookFailed("Failed to create C:\\Users\\Ann\\AppData\\Roaming\\com.example.zephyrlume")))"},
      {host_error::Setup{"unable to open database file\n"},
       R"(Setup(HookFailed("unable to open database file\n")))",
       R"(the application failed to run: Setup(HookFailed("unable to open database file\n")))"},
      {host_error::WindowCreation{"the web view could not be created"},
       R"(WindowCreation("the web view could not be created"))",
       R"(the application failed to run: WindowCreation("the web view could not be created"))"},
      {host_error::EventLoopCreation{"cannot open display: :99"},
       R"(EventLoopCreation("cannot open display: :99"))",
       R"(the application failed to run: EventLoopCreation("cannot open display: :99"))"},
      {host_error::NotMainThread{}, "NotMainThread",
       "the event loop must be created on the main thread"},
      {host_error::VersionParse{"unexpected character 'x' in minor version"},
       R"(VersionParse("unexpected character 'x' in minor version"))",
       R"(the package version is not a semantic version: VersionParse("unexpected character 'x' in minor version"))"},
  };
  // EXPECT rather than ASSERT, so every row and both forms are reported even after a mismatch.
  for (const auto& each : cases) {
    EXPECT_EQ(debug_form(each.error), each.debug);
    EXPECT_EQ(fatal_message(each.error), each.message);
  }
}

TEST(FatalReport, NamesThreadPositionMessageAndHint) {
  // The position is captured here and passed in, so the expected line and column come from the
  // same source_location and no numbers are written into the test; the report is expected to name
  // the file by this relative path.
  const auto where = std::source_location::current();
  const std::string report =
      fatal_report(host_error::Setup{"Failed to get app data dir"}, where, "main");
  const std::string position = "tests/native/fatal_test.cpp:" + std::to_string(where.line()) +
                               ":" + std::to_string(where.column());
  // Expected layout: a header ending in a colon, the message, then the note, each line ending in a
  // newline.
  EXPECT_EQ(report,
            "thread 'main' stopped at " + position + ":\n"
            "the application failed to run: Setup(HookFailed(\"Failed to get app data dir\"))\n"
            "note: for a backtrace, run the program under gdb with a breakpoint on "
            "quorvane::fatal_exit\n");
}

TEST(FatalReport, TellsTheMainThreadApart) {
  EXPECT_TRUE(on_main_thread());
  // Starts true so that a lambda that never ran would fail the check below; join orders the
  // lambda's write before the read.
  bool elsewhere = true;
  std::thread([&] { elsewhere = on_main_thread(); }).join();
  EXPECT_FALSE(elsewhere);
}

using FatalExitDeathTest = testing::Test;

// The ^ and $ make the report the only stderr output, and the position must point into this file,
// so fatal_exit is expected to use its caller's location and name the main thread 'main' by
// itself. The note only has to mention gdb.
TEST_F(FatalExitDeathTest, HookFailureEndsWithReportAndStatus101) {
  EXPECT_EXIT(fatal_exit(host_error::Setup{"Failed to get app data dir"}),
              testing::ExitedWithCode(101),
              "^thread 'main' stopped at tests/native/fatal_test\\.cpp:[0-9]+:[0-9]+:\n"
              "the application failed to run: "
              "Setup\\(HookFailed\\(\"Failed to get app data dir\"\\)\\)\n"
              "note: [^\n]*gdb[^\n]*\n$");
}

// setvbuf makes stderr fully buffered with a 256-byte buffer, so the 15 bytes of "earlier output"
// stay in it and reach the child's stderr only if fatal_exit flushes before the process ends. The
// buffer is static so it stays valid until that flush.
TEST_F(FatalExitDeathTest, WhatWasPrintedBeforeComesFirst) {
  EXPECT_EXIT(
      {
        // A buffered stream would lose this if the exit skipped the flush.
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::fputs("earlier output\n", stderr);
        fatal_exit(host_error::WindowCreation{"no web view"});
      },
      testing::ExitedWithCode(101),
      "^earlier output\nthread 'main' stopped at [^\n]*\n"
      "the application failed to run: WindowCreation\\(\"no web view\"\\)\n");
}

// A thread started here has no name, so the header is expected to read '<unnamed>'. The whole
// process must still end with 101 from inside that thread. The regex stops after "note: " without
// $, leaving the rest of the note open.
TEST_F(FatalExitDeathTest, OffTheMainThreadItsOwnMessage) {
  EXPECT_EXIT(std::thread([] { fatal_exit(host_error::NotMainThread{}); }).join(),
              testing::ExitedWithCode(101),
              "^thread '<unnamed>' stopped at [^\n]*\n"
              "the event loop must be created on the main thread\n"
              "note: ");
}

}  // namespace
}  // namespace quorvane
